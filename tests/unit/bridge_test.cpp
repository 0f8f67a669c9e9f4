/*
 * Tests the bridge between the page and the program: argument decoding, error texts, threading,
 * message parsing and the window's operations. Small handlers and fake platform objects stand in
 * for real work, and calls go through a Dispatcher whose replies are JSON text or an error string.
 * Handlers marked as tasks answer from a worker pool, so those tests wait on futures; main-thread
 * commands and window operations answer on the caller's thread. A shared gate lets a test hold
 * handlers in place to make the order of events certain.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <asio/thread_pool.hpp>

#include "app/command_table.hpp"
#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "platform/services.hpp"

namespace zyphor {
namespace {

using bridge::Reply;
using bridge::RunsOn;

// Its two parameter types drive most of the decoding cases: a string, and an integer limited to
// the i32 range.
Result<std::string> greet(App&, std::string text, std::int32_t count) {
  return text + ":" + std::to_string(count);
}

Result<std::uint32_t> size_limit(App&, std::uint32_t megabytes) { return megabytes; }

// Lets an exception leave the handler; the caller is expected to receive it as an "Unexpected
// error" reply.
Result<Unit> explode(App&) { throw std::runtime_error("boom"); }

Result<Unit> refuse(App&) { return std::unexpected(AppError::network("connection refused")); }

// The gate that slow handlers wait on. A test must assign it before dispatching one, since waiting
// on an empty shared_future is undefined, and must fulfil the promise before it waits for the
// pool.
std::shared_future<void> slow_may_finish;
Result<std::string> slow(App&) {
  slow_may_finish.wait();
  return std::string("slow");
}
Result<std::string> fast(App&) { return std::string("fast"); }

struct BridgeTest : ::testing::Test {
  App app{.paths = Paths::under("/nonexistent")};
  // The dispatcher is built from app and pool, so both have to be declared before it.
  asio::thread_pool pool{2};
  bridge::Dispatcher dispatcher{
      app,
      {
          bridge::command("greet", RunsOn::Task, &greet, {"text", "count"}),
          bridge::command("size_limit", RunsOn::Task, &size_limit, {"megabytes"}),
          bridge::command("explode", RunsOn::Task, &explode),
          bridge::command("refuse", RunsOn::MainThread, &refuse),
      },
      {},
      pool};

  // Turns the callback into a blocking call. Capturing locals by reference works because get()
  // waits for the answer, and the counter is raised before the promise is set, so it can be read
  // afterwards without a lock.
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

// One call and its reply. The arguments and a successful reply are both JSON text, so an expected
// string carries its own quotes.
struct Case {
  const char* name;
  const char* command;
  const char* args;
  Reply expected;
};

TEST_F(BridgeTest, AnswersEveryCallExactlyOnceWithTheBridgeMessages) {
  // The numeric rows sit right at the limits: 2147483648 is one above the largest i32 and
  // -2147483649 one below the smallest. 1e2 is a whole number in value, but its notation makes it
  // floating point, so it is refused as `100`. When several keys are missing, the message names
  // the first parameter in the registered order.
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
    // Puts the row's name into any failure, including one raised inside dispatch().
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dispatch(c.command, c.args), c.expected);
  }
}

// An array has no keys to look up, so the error is the ordinary one for a missing first parameter.
TEST_F(BridgeTest, ArgumentsThatAreNotAnObjectAreMissingEveryKey) {
  EXPECT_EQ(
      dispatch("greet", "[1,2]"),
      Reply(std::unexpected(
          "invalid args `text` for command `greet`: command greet missing required key text")));
}

TEST_F(BridgeTest, MainThreadCommandsAnswerBeforeDispatchReturns) {
  bool answered = false;
  dispatcher.dispatch("refuse", Json::object(), [&](Reply) { answered = true; });
  // Read without waiting: the callback must already have run on this thread. The handler returns
  // an error, which counts as an answer too.
  EXPECT_TRUE(answered);
}

// The pool has two workers, so the held slow call occupies one and leaves the other to the fast
// call, although slow was dispatched first.
TEST_F(BridgeTest, TasksRunOnTheWorkerPoolAndAnswerInCompletionOrder) {
  std::promise<void> release_slow;
  slow_may_finish = release_slow.get_future().share();
  bridge::Dispatcher local(
      app,
      {bridge::command("slow", RunsOn::Task, &slow), bridge::command("fast", RunsOn::Task, &fast)},
      {}, pool);
  // The replies come from different workers, so both vectors are guarded while calls are running.
  std::mutex mutex;
  std::vector<std::string> order;
  std::vector<std::thread::id> threads;
  std::promise<void> fast_done;
  // Dereferences the reply without a check, so it is only fit for handlers that succeed.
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
  // The gate opens only after the fast reply is recorded, which fixes the order without relying on
  // timing. Once pool.wait() returns, the work is finished and the vectors can be read without the
  // lock.
  fast_done.get_future().wait();
  release_slow.set_value();
  pool.wait();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "\"fast\"");
  EXPECT_EQ(order[1], "\"slow\"");
  // Neither reply may come from the thread that dispatched the calls.
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

// The number of service handlers inside the gate now, and the highest number seen at once.
std::atomic<int> services_waiting{0};
std::atomic<int> most_services_waiting{0};
Result<std::string> slow_service(App&) {
  const int now = ++services_waiting;
  int most = most_services_waiting.load();
  // Raises the maximum without a lock. A failed exchange reloads `most`, so the loop tries again
  // only while its own count is still higher. With now = 2 and most = 1, if another thread stores
  // 3 first, `most` becomes 3 and the loop ends.
  while (now > most && !most_services_waiting.compare_exchange_weak(most, now)) {
  }
  slow_may_finish.wait();
  --services_waiting;
  return std::string("service");
}

TEST(ServiceTasks, NeverTakeEveryWorkerSoOtherCommandsStillAnswer) {
  // As in the window: four workers, and services that have stopped answering.
  App app{.paths = Paths::under("/nonexistent")};
  asio::thread_pool pool{4};
  std::promise<void> release;
  slow_may_finish = release.get_future().share();
  // The maximum is global and would otherwise carry over from an earlier run in the same process.
  most_services_waiting = 0;
  // The final 3 is the number of service tasks that may run at once. With four workers, that keeps
  // one free for other commands.
  bridge::Dispatcher dispatcher(app,
                                {bridge::command("service", RunsOn::ServiceTask, &slow_service),
                                 bridge::command("fast", RunsOn::Task, &fast)},
                                {}, pool, 3);
  std::atomic<int> services_answered{0};
  // Eight calls are more than the limit and more than the pool, so five have to queue behind the
  // three that run.
  for (int i = 0; i < 8; ++i) {
    dispatcher.dispatch("service", Json::object(), [&](Reply reply) {
      EXPECT_EQ(reply, Reply("\"service\""));
      ++services_answered;
    });
  }
  std::promise<Reply> fast_answer;
  dispatcher.dispatch("fast", Json::object(), [&](Reply reply) { fast_answer.set_value(reply); });
  auto answered = fast_answer.get_future();
  // A bounded wait turns a blocked fast command into a failed check where a plain get() would hang
  // the test.
  const auto status = answered.wait_for(std::chrono::seconds(10));
  // Sampled before the gate opens; afterwards the services answer and the number would prove
  // nothing.
  const int services_answered_meanwhile = services_answered;
  // The waiting service calls all run, and answer, once the services do.
  release.set_value();
  // Asserted only after the release. A failed ASSERT leaves the function at once, and destroying
  // the pool joins its workers, which would hang if they were still waiting at the gate.
  ASSERT_EQ(status, std::future_status::ready);
  EXPECT_EQ(answered.get(), Reply("\"fast\""));
  EXPECT_EQ(services_answered_meanwhile, 0);
  pool.wait();
  EXPECT_EQ(services_answered, 8);
  // Equality checks both sides: the limit was reached, and it was not exceeded.
  EXPECT_EQ(most_services_waiting, 3);
}

// `depth` arrays around a zero.
std::string nested_arrays(std::size_t depth) {
  // A depth of 2 gives "[[0]]".
  return std::string(depth, '[') + "0" + std::string(depth, ']');
}

TEST(BridgeMessage, ReadsTheCallOrRefusesItWithTheTransportsMessages) {
  using Expected = std::expected<std::pair<bridge::Surface, std::string>, std::string>;
  // `expected` holds either the surface and name that were read or the refusal text.
  struct Row {
    const char* name;
    std::string text;
    Expected expected;
  };
  // Far past the bound, at a depth where a parser that recurses once per level could run out of
  // stack.
  const std::string deep = nested_arrays(100'000);
  const std::string too_deep = bridge::too_deep_message();
  // The object around the arguments is a level of its own, so kMaxNesting - 1 arrays inside it
  // land exactly on the bound and one more goes past it. The last row is bare arrays with no token
  // at all, yet expects the depth message, so depth is judged before the caller is.
  const Row rows[] = {
      {"a command", R"({"token":"t","kind":"command","name":"get_settings","args":{}})",
       std::pair{bridge::Surface::Command, std::string("get_settings")}},
      {"a window operation", R"({"token":"t","kind":"shell","name":"minimize"})",
       std::pair{bridge::Surface::Window, std::string("minimize")}},
      {"not JSON", "{", std::unexpected(std::string(bridge::kNotAMessage))},
      {"not an object", "[]", std::unexpected(std::string(bridge::kNotAMessage))},
      {"no token", R"({"kind":"command","name":"x"})",
       std::unexpected(std::string(bridge::kForeignCaller))},
      {"another token", R"({"token":"u","kind":"command","name":"x"})",
       std::unexpected(std::string(bridge::kForeignCaller))},
      {"no name", R"({"token":"t","kind":"command"})",
       std::unexpected(std::string(bridge::kNoCommand))},
      {"an unknown kind", R"({"token":"t","kind":"other","name":"x"})",
       std::unexpected(std::string(bridge::kNoCommand))},
      {"nested at the bound",
       R"({"token":"t","kind":"command","name":"x","args":)" +
           nested_arrays(codec::kMaxNesting - 1) + "}",
       std::pair{bridge::Surface::Command, std::string("x")}},
      {"nested past the bound",
       R"({"token":"t","kind":"command","name":"x","args":)" + nested_arrays(codec::kMaxNesting) +
           "}",
       std::unexpected(too_deep)},
      {"nested a hundred thousand levels in the arguments",
       R"({"token":"t","kind":"command","name":"save_checklist_prefs","args":{"prefs":)" + deep +
           "}}",
       std::unexpected(too_deep)},
      {"nested a hundred thousand levels before the token", deep, std::unexpected(too_deep)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto message = bridge::read_message(row.text, "t");
    // Reduces the parsed message to the two parts the rows compare; the arguments are checked
    // separately below.
    Expected got = message ? Expected(std::pair{message->surface, message->name})
                           : Expected(std::unexpected(message.error()));
    EXPECT_EQ(got, row.expected);
  }
  // The rows compare against whatever too_deep_message() returns, so the wording and the number
  // are pinned here once.
  EXPECT_EQ(too_deep, "The command bridge message is nested deeper than 1024 levels");
  auto without_args = bridge::read_message(R"({"token":"t","kind":"command","name":"x"})", "t");
  ASSERT_TRUE(without_args.has_value());
  // A call that leaves out its arguments is read as one with an empty object, not refused.
  EXPECT_EQ(without_args->args, Json::object());
}

TEST(CommandTable, NamesAreUniqueAndNoPageCommandRunsOnTheWindowsThread) {
  // Every page command reads a file or asks a service, and the window must
  // never wait on either: config.toml's commands included (its rewrites are
  // kept apart by the settings store itself).
  auto table = bridge::command_table();
  // The views point into the table's own names, so the table has to outlive the set.
  std::set<std::string_view> names;
  for (const auto& command : table) {
    // insert() reports false in `second` when the name is already there, which is how a duplicate
    // shows up.
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    EXPECT_NE(command.runs_on, RunsOn::MainThread) << command.name;
  }
  EXPECT_TRUE(names.contains("has_server_decorations"));
}

// The program's paths lie under a folder that is not expected to exist, so the answer cannot
// depend on stored settings.
TEST(CommandTable, HasServerDecorationsIsAlwaysFalse) {
  startup::Program program(App{.paths = Paths::under("/nonexistent")}, {});
  EXPECT_EQ(program.dispatcher().call("has_server_decorations", Json::object()), Reply("false"));
}

// ---- the window's operations -------------------------------------------------

// A window that records what it was asked and answers the save dialog when
// the test says so.
struct FakeWindow : platform::Window {
  std::vector<std::string> calls;
  bool maximized = false;
  // The options of the latest dialog; empty until one is opened.
  std::optional<platform::FileDialogOptions> dialog;
  // The callback of the open dialog, kept so that a test decides when and how it closes: call it
  // with a path, call it with nullopt, or drop it.
  std::function<void(std::optional<std::string>)> close_dialog;

  void minimize() override { calls.push_back("minimize"); }
  // Flips the state without adding to `calls`, so tests observe it through is_maximized().
  void toggle_maximize() override { maximized = !maximized; }
  void close() override { calls.push_back("close"); }
  bool is_maximized() override { return maximized; }
  void start_dragging() override { calls.push_back("start_dragging"); }
  void save_dialog(const platform::FileDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override {
    // Opening a save dialog is not added to `calls` either; it shows in `dialog`. The open dialog
    // below records both.
    dialog = options;
    close_dialog = std::move(done);
  }
  void open_dialog(const platform::FileDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override {
    calls.push_back("open_dialog");
    dialog = options;
    close_dialog = std::move(done);
  }
};

struct Opened : platform::UrlOpener {
  std::vector<std::string> urls;
  platform::Outcome open(std::string_view url) override {
    // One refused scheme is enough to exercise the path on which an opener's error travels back to
    // the page. A refused address is not recorded.
    if (url.starts_with("javascript:")) return std::unexpected("refused " + std::string(url));
    urls.emplace_back(url);
    return {};
  }
};

struct WindowOperationsTest : ::testing::Test {
  std::shared_ptr<FakeWindow> window = std::make_shared<FakeWindow>();
  std::shared_ptr<Opened> opener = std::make_shared<Opened>();
  // The opener goes in when the program is built, while the window is attached afterwards. The
  // fixture shares ownership of both, so tests can look at what reached them.
  startup::Program program{App{.paths = Paths::under("/nonexistent"), .opener = opener}, {}};

  WindowOperationsTest() { program.app().window = window; }

  // As the window's transport sends them: answered on this thread, exactly once.
  std::vector<Reply> operation(std::string_view name, const std::string& args) {
    // Collecting into a vector makes a missing or repeated answer visible. It is returned without
    // waiting, so this suits operations that answer at once; a dialog left open would keep a
    // callback that refers to this local vector.
    std::vector<Reply> replies;
    program.dispatcher().dispatch(bridge::Surface::Window, name, Json::parse(args),
                                  [&](Reply reply) { replies.push_back(std::move(reply)); });
    return replies;
  }
};

TEST_F(WindowOperationsTest, BadMessagesGetTheBridgesMessagesAndNeverReachTheWindow) {
  struct Row {
    const char* name;
    const char* operation;
    const char* args;
    Reply expected;
  };
  // The rows fail at different stages: looking up the name, finding a key, decoding its type,
  // decoding an element inside a list, and finally the opener itself. Text in place of the
  // arguments has no keys, so it reads as a missing url.
  const Row rows[] = {
      {"unknown operation", "shake", "{}", std::unexpected("Unknown window operation shake")},
      {"a command is not an operation", "get_settings", "{}",
       std::unexpected("Unknown window operation get_settings")},
      {"url of the wrong type", "open_url", R"({"url":5})",
       std::unexpected("invalid args `url` for command `open_url`: invalid type: integer `5`, "
                       "expected a string")},
      {"text where the arguments belong", "open_url", R"("https://example.com")",
       std::unexpected(
           "invalid args `url` for command `open_url`: command open_url missing required key url")},
      {"no url", "open_url", "{}",
       std::unexpected(
           "invalid args `url` for command `open_url`: command open_url missing required key url")},
      {"filters of the wrong type", "save_dialog", R"({"defaultPath":"a.png","filters":"png"})",
       std::unexpected("invalid args `filters` for command `save_dialog`: invalid type: string "
                       "\"png\", expected a sequence")},
      {"a filter without extensions", "save_dialog",
       R"({"defaultPath":"a.png","filters":[{"name":"PNG Image"}]})",
       std::unexpected("invalid args `filters` for command `save_dialog`: missing field "
                       "`extensions`")},
      {"a path of the wrong type", "save_dialog", R"({"defaultPath":null,"filters":[]})",
       std::unexpected("invalid args `defaultPath` for command `save_dialog`: invalid type: null, "
                       "expected a string")},
      {"an address the opener refuses", "open_url", R"x({"url":"javascript:alert(1)"})x",
       std::unexpected("Window shell error: refused javascript:alert(1)")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Comparing with a one-element vector checks the text and that exactly one reply came.
    EXPECT_EQ(operation(row.operation, row.args), std::vector<Reply>{row.expected});
  }
  // The fakes must be untouched after all rows, which shows that the bad arguments were stopped
  // before the window was asked.
  EXPECT_TRUE(window->calls.empty());
  EXPECT_FALSE(window->dialog.has_value());
  EXPECT_TRUE(opener->urls.empty());
}

TEST_F(WindowOperationsTest, OperationsReachTheWindowAndAnswerAtOnce) {
  EXPECT_EQ(operation("is_maximized", "{}"), std::vector<Reply>{"false"});
  // Operations without a result answer "null", and an argument key they do not know is ignored.
  EXPECT_EQ(operation("toggle_maximize", R"({"ignored":1})"), std::vector<Reply>{"null"});
  EXPECT_EQ(operation("is_maximized", "{}"), std::vector<Reply>{"true"});
  EXPECT_EQ(operation("minimize", "{}"), std::vector<Reply>{"null"});
  EXPECT_EQ(operation("start_dragging", "{}"), std::vector<Reply>{"null"});
  EXPECT_EQ(operation("close", "{}"), std::vector<Reply>{"null"});
  EXPECT_EQ(operation("open_url", R"({"url":"https://example.com/a"})"),
            std::vector<Reply>{"null"});
  // toggle_maximize is absent because the fake only flips its flag; the two is_maximized replies
  // above cover it.
  EXPECT_EQ(window->calls, (std::vector<std::string>{"minimize", "start_dragging", "close"}));
  EXPECT_EQ(opener->urls, std::vector<std::string>{"https://example.com/a"});
}

TEST_F(WindowOperationsTest, TheSaveDialogAnswersWhenItClosesWithThePathOrNull) {
  std::vector<Reply> replies;
  // Each use sends a new request and adds to the same list, so the replies of the three dialogs
  // can be counted together at the end.
  auto ask = [&] {
    program.dispatcher().dispatch(bridge::Surface::Window, "save_dialog",
                                  Json::parse(R"({"defaultPath":"/tmp/ART12345678.png",
                        "filters":[{"name":"PNG Image","extensions":["png"]}]})"),
                                  [&](Reply reply) { replies.push_back(std::move(reply)); });
  };
  ask();
  // An open dialog leaves the call pending; nothing is sent until the callback runs.
  EXPECT_TRUE(replies.empty());
  ASSERT_TRUE(window->dialog.has_value());
  EXPECT_EQ(window->dialog->default_path, "/tmp/ART12345678.png");
  ASSERT_EQ(window->dialog->filters.size(), 1u);
  EXPECT_EQ(window->dialog->filters[0].name, "PNG Image");
  EXPECT_EQ(window->dialog->filters[0].extensions, std::vector<std::string>{"png"});
  window->close_dialog("/home/player/card.png");
  // The path comes back as JSON text, hence the quotes inside the expected string.
  EXPECT_EQ(replies, std::vector<Reply>{R"("/home/player/card.png")"});

  ask();
  window->close_dialog(std::nullopt);  // cancelled: an answer, not an error
  EXPECT_EQ(replies.back(), Reply("null"));

  // A dialog that goes away without closing still settles the call.
  ask();
  // Clearing the stored callback destroys it without calling it. The call must then be settled
  // with an error, or the page would wait forever.
  window->close_dialog = nullptr;
  EXPECT_EQ(replies.back(),
            Reply(std::unexpected("Unexpected error: the call ended without an answer")));
  // Three dialogs, three replies: none of the endings answered twice.
  EXPECT_EQ(replies.size(), 3u);
}

TEST_F(WindowOperationsTest, TheOpenDialogAnswersWithThePathOrNull) {
  std::vector<Reply> replies;
  auto ask = [&] {
    program.dispatcher().dispatch(
        bridge::Surface::Window, "open_dialog",
        Json::parse(R"({"filters":[{"name":"Favorites","extensions":["json"]}]})"),
        [&](Reply reply) { replies.push_back(std::move(reply)); });
  };
  ask();
  EXPECT_EQ(window->calls, std::vector<std::string>{"open_dialog"});
  ASSERT_TRUE(window->dialog.has_value());
  // The request carries no defaultPath, which reaches the window as an empty string.
  EXPECT_EQ(window->dialog->default_path, "");
  EXPECT_EQ(window->dialog->filters[0].extensions, std::vector<std::string>{"json"});
  window->close_dialog("/home/player/backup.json");
  // A second dialog replaces the options and callback the fake holds, so the first has to be
  // closed before this.
  ask();
  window->close_dialog(std::nullopt);
  EXPECT_EQ(replies, (std::vector<Reply>{R"("/home/player/backup.json")", "null"}));
}

TEST(WindowOperations, WithoutAWindowEveryOperationSaysSo) {
  // Built with neither a window nor an opener, so each operation has to notice what it lacks
  // instead of using a null pointer.
  startup::Program program(App{.paths = Paths::under("/nonexistent")}, {});
  for (const char* name :
       {"minimize", "toggle_maximize", "close", "is_maximized", "start_dragging"}) {
    EXPECT_EQ(program.dispatcher().call(bridge::Surface::Window, name, Json::object()),
              Reply(std::unexpected("Window shell error: no window is open")))
        << name;
  }
  // The dialogs are called apart from the loop because they need arguments that decode; with an
  // empty object the reply would be about a missing key, not about the window.
  EXPECT_EQ(program.dispatcher().call(bridge::Surface::Window, "save_dialog",
                                      Json::parse(R"({"defaultPath":"","filters":[]})")),
            Reply(std::unexpected("Window shell error: no window is open")));
  EXPECT_EQ(program.dispatcher().call(bridge::Surface::Window, "open_dialog",
                                      Json::parse(R"({"filters":[]})")),
            Reply(std::unexpected("Window shell error: no window is open")));
  // Opening an address depends on the opener and not on the window, so its message differs.
  EXPECT_EQ(program.dispatcher().call(bridge::Surface::Window, "open_url",
                                      Json::parse(R"({"url":"https://example.com"})")),
            Reply(std::unexpected("Window shell error: no URL opener is available")));
  // The page's commands and the window's operations are separate tables.
  EXPECT_EQ(program.dispatcher().call("minimize", Json::object()),
            Reply(std::unexpected("Command minimize not found")));
}

}  // namespace
}  // namespace zyphor
