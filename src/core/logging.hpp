#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <spdlog/common.h>

// One logging facility for the whole process. Lines look like
//   [2025-01-31][13:45:10][Zyphor_lib::commands::clipboard][ERROR] Clipboard write failed: ...
// in UTC, at info and above, on the console and in a size-capped log file.
namespace zyphor::logging {

inline constexpr std::size_t kMaxLogFileBytes = 40'000;
inline constexpr std::string_view kLogFileName = "Zyphor.log";

enum class Console {
  Stdout,  // the program's normal place for its log
  Stderr,  // `zyphor invoke` keeps standard output for the command's result
  None,
};

struct Options {
  std::optional<std::filesystem::path> log_dir;  // no file when empty
  Console console = Console::Stdout;
};

// Replaces the current outputs. Safe to call again (tests point it at
// temporary folders). A log folder that cannot be created leaves the console
// output alone and is reported on standard error once.
void init(const Options& options);

// Extra outputs, for tests that read what was logged.
void add_sink(spdlog::sink_ptr sink);
void remove_sink(const spdlog::sink_ptr& sink);

// The text as it is written into a line: control characters (line breaks,
// escape sequences, the C1 controls, the Unicode line and paragraph
// separators) become visible escapes such as "\n" or "\u{1b}". Every record
// passes through it, so a face ID, a query or a service's answer with a line
// break in it can neither end its line early and forge the next one nor drive
// the terminal that shows the log.
std::string escape_controls(std::string_view text);

// Renders one record exactly as it appears in the log.
std::string format_line(std::string_view target, spdlog::level::level_enum level,
                        std::string_view text, std::chrono::system_clock::time_point when);

void write(std::string_view target, spdlog::level::level_enum level, std::string_view text);

// A module's handle on the log: the target is the module path.
class Log {
 public:
  constexpr explicit Log(std::string_view target) : target_(target) {}

  template <class... Args>
  void info(fmt::format_string<Args...> format, Args&&... args) const {
    write(target_, spdlog::level::info, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void warn(fmt::format_string<Args...> format, Args&&... args) const {
    write(target_, spdlog::level::warn, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class... Args>
  void error(fmt::format_string<Args...> format, Args&&... args) const {
    write(target_, spdlog::level::err, fmt::format(format, std::forward<Args>(args)...));
  }

  std::string_view target() const { return target_; }

 private:
  std::string_view target_;
};

}  // namespace zyphor::logging
