// The cost of answering the Timers page: every boundary of its eleven
// recurring timers, formatted for the answer. The goal is under 20 µs a call.
#include <benchmark/benchmark.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "commands/timer.hpp"
#include "support/timer_fixture.hpp"

namespace {

using namespace zyphor;

const std::string kCatalogue = testing::timer_catalogue_text();

// The computation alone: decoded timers, one clock reading per call.
void BM_CalculateTimerStates(benchmark::State& state) {
  const auto timers =
      decode<std::vector<modules::timer::TimerDefinition>>(Json::parse(kCatalogue)).value();
  for (auto _ : state) {
    auto states = modules::timer::timer_states(timers, modules::timer::now_utc());
    benchmark::DoNotOptimize(states);
  }
}
BENCHMARK(BM_CalculateTimerStates);

// The whole command as the page sends it: the parsed argument object decoded,
// computed and the answer encoded to JSON text.
void BM_CalculateTimerStatesCommand(benchmark::State& state) {
  startup::Program program{App{.paths = Paths::under("/nonexistent")}, {}};
  bridge::Dispatcher& dispatcher = program.dispatcher();
  Json args = Json::object();
  args["timers"] = Json::parse(kCatalogue);
  for (auto _ : state) {
    auto reply = dispatcher.call("calculate_timer_states", args);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_CalculateTimerStatesCommand);

}  // namespace
