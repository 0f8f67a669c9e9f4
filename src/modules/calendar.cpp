#include "modules/calendar.hpp"

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/logging.hpp"

namespace zyphor::modules::calendar {
namespace {

constexpr logging::Log log{"Zyphor_lib::modules::calendar"};

constexpr std::string_view kBegin = "BEGIN:VCALENDAR\r\n";
constexpr std::string_view kEnd = "END:VCALENDAR\r\n";

// Why the text is not a calendar file, or empty when it is one.
std::string_view refusal(std::string_view calendar) {
  if (calendar.size() > kMaxCalendarBytes) return "it is larger than 1 MiB";
  if (!calendar.starts_with(kBegin) || !calendar.ends_with(kEnd)) {
    return "it is not an iCalendar document";
  }
  if (!files::is_valid_utf8(calendar)) return "it is not UTF-8 text";
  // Every line break is CRLF: a bare CR or LF would let one line pass for two.
  for (std::size_t i = 0; i < calendar.size(); ++i) {
    if (calendar[i] == '\n' && (i == 0 || calendar[i - 1] != '\r'))
      return "it has a bare line feed";
    if (calendar[i] == '\r' && (i + 1 == calendar.size() || calendar[i + 1] != '\n')) {
      return "it has a bare carriage return";
    }
  }
  return {};
}

}  // namespace

Result<Unit> save_calendar(const std::filesystem::path& path, std::string_view calendar) {
  if (const auto why = refusal(calendar); !why.empty()) {
    log.error("Refused to save the calendar to {}: {}", path.string(), why);
    return std::unexpected(AppError::general(fmt::format("The calendar was not saved: {}", why)));
  }
  auto written = files::write_whole_file(path, calendar);
  if (!written) {
    log.error("Failed to save the calendar to {}: {}", path.string(), written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return Unit{};
}

}  // namespace zyphor::modules::calendar
