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

TEST(Logging, TheLogFileStartsAgainWhenTheNextLineWouldPassTheCap) {
  testing::TempDir dir;
  logging::init({.log_dir = dir.path(), .console = logging::Console::None});
  const auto file = dir.path() / logging::kLogFileName;
  constexpr logging::Log log{"Zyphor_lib::modules::test"};
  const std::string payload(100, 'x');

  std::uintmax_t previous = 0;
  bool restarted = false;
  for (int i = 0; i < 600; ++i) {
    log.info("{:04} {}", i, payload);
    auto size = std::filesystem::file_size(file);
    ASSERT_LE(size, logging::kMaxLogFileBytes);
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
  EXPECT_TRUE(contents.starts_with("earlier line\n["));
  EXPECT_TRUE(contents.ends_with("[t][WARN] later line\n"));
}

}  // namespace
}  // namespace zyphor
