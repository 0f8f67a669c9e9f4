/*
 * Supplies one constant JSON array of timer definitions, each with an id, display texts, an icon
 * name and a schedule whose "type" decides which other fields it carries.
 */
#pragma once

// The Timers page's eleven recurring timers, as it sends them: shared by the
// timer tests and the timer benchmark.
namespace zyphor::testing {

// The json delimiter on the raw string is needed because labels such as "Breaking Army (Guild)"
// contain a closing parenthesis followed by a quote, which would end a plain raw string there.
// Field sets differ by type: "weekly" has one weekday and time, "weekly-multi" several weekdays
// sharing one time, "weekly-times" a list of separate pairs, and "weekly-range" an opening and a
// closing point. For fireworks-seats these are weekday 1 at 1:00 and weekday 5 at 13:00, 4 days
// and 12 hours apart. The two guild timers share the same schedule, so only their ids and display
// fields tell them apart.
inline constexpr const char* kTimerCatalogue = R"json([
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

}  // namespace zyphor::testing
