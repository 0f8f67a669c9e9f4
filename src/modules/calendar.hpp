#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "core/app_error.hpp"

namespace zyphor::modules::calendar {

// The Timers page's calendar is a few dozen events; a megabyte is far beyond
// any the page makes.
inline constexpr std::size_t kMaxCalendarBytes = std::size_t{1} << 20;

// Saves the Timers page's iCalendar file where the player chose, whole. Only
// an iCalendar document is written: UTF-8, one VCALENDAR, CRLF line endings.
Result<Unit> save_calendar(const std::filesystem::path& path, std::string_view calendar);

}  // namespace zyphor::modules::calendar
