/*
 * Checks log lines from formatting to file: the stamp and level layout, the dropping of low
 * levels, the escaping of control characters, and how the file grows, restarts and is continued.
 * The logger is shared by the whole process, so tests that write to a file first call
 * logging::init with a temporary folder and later call it again without one. That second call
 * takes the logger off the folder before the folder is deleted. LogCapture sees lines without
 * their time stamp, which keeps comparisons exact.
 */
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "core/logging.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

using namespace std::chrono;

TEST(Logging, LinesCarryTheUtcStampTargetAndLevel) {
  // The 999 milliseconds are cut off, not rounded: the stamp reads 13:45:10, not 13:45:11.
  auto when = sys_days{year{2025} / January / 31} + hours{13} + minutes{45} + seconds{10} +
              milliseconds{999};
  EXPECT_EQ(logging::format_line("Zyphor_lib::commands::clipboard", spdlog::level::err,
                                 "Clipboard write failed: access denied", when),
            "[2025-01-31][13:45:10][Zyphor_lib::commands::clipboard][ERROR] Clipboard write "
            "failed: access denied\n");
  EXPECT_EQ(logging::format_line("t", spdlog::level::warn, "w", when),
            "[2025-01-31][13:45:10][t][WARN] w\n");
  EXPECT_EQ(logging::format_line("t", spdlog::level::info, "i", when),
            "[2025-01-31][13:45:10][t][INFO] i\n");
}

TEST(Logging, RecordsBelowInfoAreDiscarded) {
  testing::LogCapture capture;
  logging::write("Zyphor_lib::modules::settings", spdlog::level::debug, "debug line");
  logging::write("Zyphor_lib::modules::settings", spdlog::level::trace, "trace line");
  constexpr logging::Log log{"Zyphor_lib::modules::settings"};
  log.info("kept {}", 1);
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"[Zyphor_lib::modules::settings][INFO] kept 1"});
}

TEST(Logging, OutsideTextCannotEndItsLineOrDriveTheTerminal) {
  // The explicit length 7 keeps the NUL inside the string, which would otherwise end there. The
  // \x9b literal is split because a hex escape would also swallow the digits of "31m". In the last
  // pair a no-break space and an existing backslash-n pass unchanged, so escaped text can't be
  // turned back into the original without doubt.
  const std::pair<std::string, std::string> cases[] = {
      {"ART123", "ART123"},
      {"ART1\n[2025-01-31][13:45:10][Zyphor_lib::api::face][ERROR] forged",
       "ART1\\n[2025-01-31][13:45:10][Zyphor_lib::api::face][ERROR] forged"},
      {"a\r\nb\tc", "a\\r\\nb\\tc"},
      {std::string("nul\0end", 7), "nul\\u{0}end"},
      {"\x1b[2Jcleared", "\\u{1b}[2Jcleared"},
      {"del\x7f", "del\\u{7f}"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\u{9b}31m"},
      {"line\xe2\x80\xa8separator\xe2\x80\xa9", "line\\u{2028}separator\\u{2029}"},
      {"Grüße 你好 \xc2\xa0 \\n stays", "Grüße 你好 \xc2\xa0 \\n stays"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(logging::escape_controls(text), escaped) << text;
  }

  testing::TempDir dir;
  logging::init({.log_dir = dir.path(), .console = logging::Console::None});
  testing::LogCapture capture;
  constexpr logging::Log log{"Zyphor_lib::api::face"};
  // Both arguments carry line breaks, so this shows that escaping covers values put in by the
  // format and not just the format string.
  log.error("Failed to fetch ART plan {}: {}", "ART1\n[2025-01-31][13:45:10][t][ERROR] forged",
            "the service said\r\nno");
  logging::init({.console = logging::Console::None});
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"[Zyphor_lib::api::face][ERROR] Failed to fetch ART plan "
                                     "ART1\\n[2025-01-31][13:45:10][t][ERROR] forged: the service "
                                     "said\\r\\nno"});
  auto contents = testing::read_file(dir / std::string(logging::kLogFileName));
  // The one newline is the record's own ending; a second would mean that outside text had started
  // a line.
  EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), 1) << contents;
}

TEST(Logging, TheLogFileStartsAgainWhenTheNextLineWouldPassTheCap) {
  testing::TempDir dir;
  logging::init({.log_dir = dir.path(), .console = logging::Console::None});
  const auto file = dir.path() / logging::kLogFileName;
  constexpr logging::Log log{"Zyphor_lib::modules::test"};
  const std::string payload(100, 'x');

  std::uintmax_t previous = 0;
  bool restarted = false;
  // Each line takes 162 bytes: 22 for the stamp, 27 for the target, 7 for the level and its space,
  // 105 for the message and 1 for the newline. 600 of them make 97,200 bytes, which must stay
  // above kMaxLogFileBytes or the restart is not reached.
  for (int i = 0; i < 600; ++i) {
    log.info("{:04} {}", i, payload);
    // Reading the size after each line relies on every record reaching the file at once, not
    // sitting in a buffer.
    auto size = std::filesystem::file_size(file);
    ASSERT_LE(size, logging::kMaxLogFileBytes);
    // Appending can only make the file grow, so a smaller size means it was started again.
    if (size < previous) {
      restarted = true;
      // Only the line that did not fit is left: nothing older survives.
      auto contents = testing::read_file(file);
      EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), 1);
      EXPECT_NE(contents.find(fmt::format("{:04} ", i)), std::string::npos);
    }
    previous = size;
  }
  EXPECT_TRUE(restarted);
  logging::init({.console = logging::Console::None});
}

TEST(Logging, AnExistingLogFileIsContinued) {
  testing::TempDir dir;
  testing::write_file(dir / std::string(logging::kLogFileName), "earlier line\n");
  logging::init({.log_dir = dir.path(), .console = logging::Console::None});
  constexpr logging::Log log{"t"};
  log.warn("later line");
  logging::init({.console = logging::Console::None});
  auto contents = testing::read_file(dir / std::string(logging::kLogFileName));
  // The bracket right after the newline opens the new line's stamp, so the old content is kept and
  // nothing comes between.
  EXPECT_TRUE(contents.starts_with("earlier line\n["));
  EXPECT_TRUE(contents.ends_with("[t][WARN] later line\n"));
}

}  // namespace
}  // namespace zyphor
