// The cost of one call through the command table: decode the arguments, run
// a trivial handler and encode its result.
#include <benchmark/benchmark.h>

#include <asio/thread_pool.hpp>

#include "app/command_table.hpp"
#include "app/startup.hpp"
#include "bridge/bridge.hpp"

namespace {

using namespace zyphor;

Result<std::string> echo(App&, std::string text, std::int32_t times) {
  return text + std::to_string(times);
}

void BM_DispatchTrivialCommand(benchmark::State& state) {
  App app{.paths = Paths::under("/nonexistent")};
  asio::thread_pool pool(1);
  bridge::CommandTable table = bridge::command_table();
  table.push_back(bridge::command("echo", bridge::RunsOn::Task, &echo, {"text", "times"}));
  bridge::Dispatcher dispatcher(app, std::move(table), {}, pool);
  const Json args = Json::parse(R"({"text":"abc","times":3})");
  for (auto _ : state) {
    auto reply = dispatcher.call("echo", args);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_DispatchTrivialCommand);

void BM_DispatchFromMessageText(benchmark::State& state) {
  // As the window sees it: the argument text is parsed first.
  startup::Program program{App{.paths = Paths::under("/nonexistent")}, {}};
  bridge::Dispatcher& dispatcher = program.dispatcher();
  const std::string text = "{}";
  for (auto _ : state) {
    auto reply = dispatcher.call("has_server_decorations", Json::parse(text));
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_DispatchFromMessageText);

}  // namespace
