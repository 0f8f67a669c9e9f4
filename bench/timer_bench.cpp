// The cost of answering the Timers page: every boundary of its eleven
// recurring timers, formatted for the answer. The goal is under 20 µs a call.
#include <benchmark/benchmark.h>

#include <asio/thread_pool.hpp>

#include "commands/timer.hpp"
#include "lib/bridge.hpp"

namespace {

using namespace zyphor;

const char* const kCatalogue = R"json([
  {"id":"daily-reset","label":"Daily Reset","shortLabel":"Daily","icon":"bi-sunrise",
   "schedule":{"type":"daily","hour":21,"minute":0}},
  {"id":"weekly-reset","label":"Weekly Reset","shortLabel":"Weekly","icon":"bi-calendar-week",
   "schedule":{"type":"weekly","weekday":7,"hour":21,"minute":0}},
  {"id":"arena-1v1","label":"Arena 1v1","shortLabel":"Arena","icon":"bi-trophy",
   "schedule":{"type":"daily-multi","times":[{"hour":22,"minute":0}],"windowHours":22}},
  {"id":"trading-week-reset","label":"Trade Week Reset","shortLabel":"TradeWeek","icon":"bi-currency-exchange",
   "schedule":{"type":"weekly","weekday":5,"hour":21,"minute":0}},
  {"id":"trading-price-peak-check","label":"Trade Price Check","shortLabel":"TradePeak","icon":"bi-graph-up",
   "schedule":{"type":"weekly","weekday":2,"hour":21,"minute":0}},
  {"id":"guild-breaking-army","label":"Breaking Army (Guild)","shortLabel":"BreakArmy","icon":"bi-lightning-charge",
   "schedule":{"type":"weekly","weekday":1,"hour":0,"minute":0}},
  {"id":"guild-test-your-skills","label":"Test Your Skills (Guild)","shortLabel":"TestSkills","icon":"bi-shield-shaded",
   "schedule":{"type":"weekly","weekday":1,"hour":0,"minute":0}},
  {"id":"fireworks-festival","label":"Fireworks – Festival (Red Envelopes)","shortLabel":"Fest","icon":"bi-brightness-high",
   "schedule":{"type":"weekly-times","times":[{"weekday":6,"hour":12,"minute":30},{"weekday":7,"hour":0,"minute":30}]}},
  {"id":"fireworks-seats","label":"Fireworks – Seats (Bidding)","shortLabel":"Seats","icon":"bi-ticket-perforated",
   "schedule":{"type":"weekly-range","openWeekday":1,"openHour":1,"openMinute":0,"closeWeekday":5,"closeHour":13,"closeMinute":0}},
  {"id":"fireworks-show","label":"Fireworks – Show (Big Night)","shortLabel":"Show","icon":"bi-stars",
   "schedule":{"type":"weekly-multi","weekdays":[5,6],"hour":20,"minute":30}},
  {"id":"mirage-boat","label":"Mirage Boat","shortLabel":"Mirage","icon":"bi-tsunami",
   "schedule":{"type":"weekly-times","times":[{"weekday":7,"hour":11,"minute":0},{"weekday":7,"hour":23,"minute":0}]}}
])json";

// The computation alone: decoded timers, one clock reading per call.
void BM_CalculateTimerStates(benchmark::State& state) {
  const auto timers =
      decode<std::vector<modules::timer::TimerDefinition>>(Json::parse(kCatalogue)).value();
  for (auto _ : state) {
    auto states = commands::timer::timer_states(timers, modules::timer::now_utc());
    benchmark::DoNotOptimize(states);
  }
}
BENCHMARK(BM_CalculateTimerStates);

// The whole command as the page sends it: the parsed argument object decoded,
// computed and the answer encoded to JSON text.
void BM_CalculateTimerStatesCommand(benchmark::State& state) {
  App app{.paths = Paths::under("/nonexistent")};
  asio::thread_pool pool(1);
  bridge::Dispatcher dispatcher(app, bridge::command_table(), pool);
  Json args = Json::object();
  args["timers"] = Json::parse(kCatalogue);
  for (auto _ : state) {
    auto reply = dispatcher.call("calculate_timer_states", args);
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_CalculateTimerStatesCommand);

}  // namespace
