/*
 * Writes a note from the page to the log as one bounded line: cut to kMaxNoteBytes, with control
 * characters turned into spaces so it cannot break the line.
 */
#include "commands/log.hpp"

#include <algorithm>

#include "core/logging.hpp"

namespace zyphor::commands::log {
namespace {

constexpr logging::Log page_log{"Zyphor_lib::commands::log"};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string log_line_of(std::string_view note) {
  // If the cut falls between the bytes C3 A9 of "é", end steps back one and drops both.
  std::size_t end = std::min(note.size(), kMaxNoteBytes);
  // Never cut a character in two.
  while (end < note.size() && end > 0 && is_continuation(note[end])) --end;
  std::string line(note.substr(0, end));
  for (char& c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  if (end < note.size()) line += "…";
  return line;
}

Result<Unit> log_page_failure(App&, const std::string& note) {
  page_log.warn("Page: {}", log_line_of(note));
  return Unit{};
}

}  // namespace zyphor::commands::log
