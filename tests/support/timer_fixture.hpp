#pragma once

// The timer cases that the native tests and the interface's tests share
// (tests/fixtures/timers.json): the Timers page's eleven timers as it sends
// them, schedules with the boundary both sides must find, and the catalogue's
// states at one instant.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "core/codec.hpp"
#include "modules/timer.hpp"

namespace zyphor::testing {

inline const Json& timer_fixture() {
  static const Json fixture = [] {
    std::ifstream in(std::string(ZYPHOR_SOURCE_DIR) + "/tests/fixtures/timers.json");
    if (!in) throw std::runtime_error("tests/fixtures/timers.json cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
  }();
  return fixture;
}

// The catalogue as the JSON text the page sends.
inline std::string timer_catalogue_text() { return timer_fixture().at("catalogue").dump(); }

// "2025-12-10T10:00:00Z" as an instant.
inline modules::timer::Instant instant_of(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%dZ", &year, &month, &day, &hour, &minute,
                  &second) != 6) {
    throw std::invalid_argument("not a UTC time: " + text);
  }
  using namespace std::chrono;
  const sys_days date =
      year_month_day{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  return modules::timer::Instant::from(date + hours(hour) + minutes(minute) + seconds(second));
}

}  // namespace zyphor::testing
