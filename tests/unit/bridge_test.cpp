#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <asio/thread_pool.hpp>

#include "lib/bridge.hpp"

namespace zyphor {
namespace {

using bridge::Reply;
using bridge::RunsOn;

Result<std::string> greet(App&, std::string text, std::int32_t count) {
  return text + ":" + std::to_string(count);
}

Result<std::uint32_t> size_limit(App&, std::uint32_t megabytes) { return megabytes; }

Result<Unit> explode(App&) { throw std::runtime_error("boom"); }

Result<Unit> refuse(App&) { return std::unexpected(AppError::network("connection refused")); }

std::shared_future<void> slow_may_finish;
Result<std::string> slow(App&) {
  slow_may_finish.wait();
  return std::string("slow");
}
Result<std::string> fast(App&) { return std::string("fast"); }

struct BridgeTest : ::testing::Test {
  App app{.paths = Paths::under("/nonexistent")};
  asio::thread_pool pool{2};
  bridge::Dispatcher dispatcher{
      app,
      {
          bridge::command("greet", RunsOn::Task, &greet, {"text", "count"}),
          bridge::command("size_limit", RunsOn::Task, &size_limit, {"megabytes"}),
          bridge::command("explode", RunsOn::Task, &explode),
          bridge::command("refuse", RunsOn::MainThread, &refuse),
      },
      pool};

  Reply dispatch(std::string_view name, const std::string& args) {
    std::promise<Reply> answered;
    int answers = 0;
    dispatcher.dispatch(name, Json::parse(args), [&](Reply reply) {
      ++answers;
      answered.set_value(std::move(reply));
    });
    Reply reply = answered.get_future().get();
    EXPECT_EQ(answers, 1);
    return reply;
  }
};

struct Case {
  const char* name;
  const char* command;
  const char* args;
  Reply expected;
};

TEST_F(BridgeTest, AnswersEveryCallExactlyOnceWithTheBridgeMessages) {
  const Case cases[] = {
      {"result", "greet", R"({"text":"abc","count":2})", R"("abc:2")"},
      {"extra keys are ignored", "greet", R"({"text":"abc","count":2,"other":true})", R"("abc:2")"},
      {"unknown name", "no_such_command", "{}",
       std::unexpected("Command no_such_command not found")},
      {"name is case-sensitive", "Greet", "{}", std::unexpected("Command Greet not found")},
      {"missing key", "greet", R"({"count":2})",
       std::unexpected(
           "invalid args `text` for command `greet`: command greet missing required key text")},
      {"first failing key in parameter order", "greet", "{}",
       std::unexpected(
           "invalid args `text` for command `greet`: command greet missing required key text")},
      {"wrong type", "greet", R"({"text":5,"count":2})",
       std::unexpected("invalid args `text` for command `greet`: invalid type: integer `5`, "
                       "expected a string")},
      {"fraction", "greet", R"({"text":"a","count":1.5})",
       std::unexpected("invalid args `count` for command `greet`: invalid type: floating point "
                       "`1.5`, expected i32")},
      {"exponent", "greet", R"({"text":"a","count":1e2})",
       std::unexpected("invalid args `count` for command `greet`: invalid type: floating point "
                       "`100`, expected i32")},
      {"above i32", "greet", R"({"text":"a","count":2147483648})",
       std::unexpected("invalid args `count` for command `greet`: invalid value: integer "
                       "`2147483648`, expected i32")},
      {"below i32", "greet", R"({"text":"a","count":-2147483649})",
       std::unexpected("invalid args `count` for command `greet`: invalid value: integer "
                       "`-2147483649`, expected i32")},
      {"i32 edges", "greet", R"({"text":"a","count":-2147483648})", R"("a:-2147483648")"},
      {"negative u32", "size_limit", R"({"megabytes":-1})",
       std::unexpected("invalid args `megabytes` for command `size_limit`: invalid value: integer "
                       "`-1`, expected u32")},
      {"largest u32", "size_limit", R"({"megabytes":4294967295})", "4294967295"},
      {"null is not a string", "greet", R"({"text":null,"count":1})",
       std::unexpected(
           "invalid args `text` for command `greet`: invalid type: null, expected a string")},
      {"handler error", "refuse", "{}", std::unexpected("Network error: connection refused")},
      {"handler that throws", "explode", "{}", std::unexpected("Unexpected error: boom")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dispatch(c.command, c.args), c.expected);
  }
}

TEST_F(BridgeTest, ArgumentsThatAreNotAnObjectAreMissingEveryKey) {
  EXPECT_EQ(
      dispatch("greet", "[1,2]"),
      Reply(std::unexpected(
          "invalid args `text` for command `greet`: command greet missing required key text")));
}

TEST_F(BridgeTest, MainThreadCommandsAnswerBeforeDispatchReturns) {
  bool answered = false;
  dispatcher.dispatch("refuse", Json::object(), [&](Reply) { answered = true; });
  EXPECT_TRUE(answered);
}

TEST_F(BridgeTest, TasksRunOnTheWorkerPoolAndAnswerInCompletionOrder) {
  std::promise<void> release_slow;
  slow_may_finish = release_slow.get_future().share();
  bridge::Dispatcher local(
      app,
      {bridge::command("slow", RunsOn::Task, &slow), bridge::command("fast", RunsOn::Task, &fast)},
      pool);
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<std::thread::id> threads;
  std::promise<void> fast_done;
  auto record = [&](Reply reply) {
    std::lock_guard lock(mutex);
    order.push_back(*reply);
    threads.push_back(std::this_thread::get_id());
  };
  local.dispatch("slow", Json::object(), record);
  local.dispatch("fast", Json::object(), [&](Reply reply) {
    record(std::move(reply));
    fast_done.set_value();
  });
  fast_done.get_future().wait();
  release_slow.set_value();
  pool.wait();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "\"fast\"");
  EXPECT_EQ(order[1], "\"slow\"");
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(CommandTable, NamesAreUniqueAndTheSettingsCommandsRunOnTheMainThread) {
  auto table = bridge::command_table();
  std::set<std::string_view> names;
  for (const auto& command : table) {
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    bool main_thread = command.name == "get_settings" || command.name == "update_settings";
    EXPECT_EQ(command.runs_on == RunsOn::MainThread, main_thread) << command.name;
  }
  EXPECT_TRUE(names.contains("has_server_decorations"));
}

TEST(CommandTable, HasServerDecorationsIsAlwaysFalse) {
  App app{.paths = Paths::under("/nonexistent")};
  asio::thread_pool pool(1);
  bridge::Dispatcher dispatcher(app, bridge::command_table(), pool);
  EXPECT_EQ(dispatcher.call("has_server_decorations", Json::object()), Reply("false"));
}

}  // namespace
}  // namespace zyphor
