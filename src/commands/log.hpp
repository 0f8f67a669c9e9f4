#pragma once

// The pages' note in the program's log. What a page shows the player is a
// sentence about what failed; the raw words of the library that failed
// (a JSON parser's line and column, say) belong in the log, where a report
// can quote them.

#include <string>

#include "bridge/app.hpp"
#include "core/app_error.hpp"

namespace zyphor::commands::log {

// Longest note kept, in bytes; the rest is cut, so a page cannot fill the log
// with one call.
inline constexpr std::size_t kMaxNoteBytes = 2000;

// Writes one warning line "Page: <note>" with target
// Zyphor_lib::commands::log. Line breaks and other control characters become
// blanks, so one note is one line.
Result<Unit> log_page_failure(App& app, const std::string& note);

// The note as it is written: one line, at most kMaxNoteBytes bytes, cut
// between characters.
std::string log_line_of(std::string_view note);

}  // namespace zyphor::commands::log
