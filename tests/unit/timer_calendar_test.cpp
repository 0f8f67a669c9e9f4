/*
 * Sends calendars through the program's dispatcher, as a "save_timer_calendar" call, and then
 * looks at the disk. A good calendar has to arrive byte for byte, a bad one has to be refused with
 * its reason and leave the old file as it was, and a file system failure has to carry a different
 * error prefix.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "core/files.hpp"
#include "modules/calendar.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;

// A valid document with two less common features: a multi-byte dash, and a summary folded over two
// lines, where CRLF and a space continue the line before.
constexpr std::string_view kCalendar =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Talwick//Vexra Toolkit//EN\r\n"
    "BEGIN:VEVENT\r\nUID:daily-reset@vexra-toolkit.talwick\r\nSUMMARY:Daily Reset – \r\n "
    "folded\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";

// The order of members matters. The folder is built first because the program and the file path
// use it, and it is destroyed last, after the program.
struct TimerCalendarTest : ::testing::Test {
  testing::TempDir dir;
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  bridge::Dispatcher& dispatcher = program.dispatcher();
  fs::path file = dir.path() / "vexra-timers.ics";

  Reply save(const fs::path& path, std::string_view calendar) {
    return dispatcher.call("save_timer_calendar",
                           Json{{"savePath", path.string()}, {"calendar", std::string(calendar)}});
  }
};

TEST_F(TimerCalendarTest, SavesTheCalendarWholeAndReplacesAnOlderOne) {
  ASSERT_TRUE(files::write_whole_file(file, "an older calendar"));
  EXPECT_EQ(save(file, kCalendar), Reply("null"));
  EXPECT_EQ(testing::read_file(file), kCalendar);
}

TEST_F(TimerCalendarTest, RefusesWhatIsNotACalendarAndLeavesTheFileAlone) {
  ASSERT_TRUE(files::write_whole_file(file, "kept"));
  const std::string calendar(kCalendar);
  // Each text breaks one rule. The second loses just its final CRLF, so its last line is
  // unterminated. The byte 0xff cannot occur in UTF-8. In the last case the filler alone reaches
  // the limit, so the lines around it push the text over.
  const std::pair<std::string, std::string> cases[] = {
      {"#!/bin/sh\nrm -rf ~\n", "it is not an iCalendar document"},
      {calendar.substr(0, calendar.size() - 2), "it is not an iCalendar document"},
      {"BEGIN:VCALENDAR\r\nX:\n\r\nEND:VCALENDAR\r\n", "it has a bare line feed"},
      {"BEGIN:VCALENDAR\r\nX:\r \r\nEND:VCALENDAR\r\n", "it has a bare carriage return"},
      {"BEGIN:VCALENDAR\r\nX:\xff\r\nEND:VCALENDAR\r\n", "it is not UTF-8 text"},
      {"BEGIN:VCALENDAR\r\n" + std::string(modules::calendar::kMaxCalendarBytes, 'x') +
           "\r\nEND:VCALENDAR\r\n",
       "it is larger than 1 MiB"},
  };
  for (const auto& [text, why] : cases) {
    // A failure prints only the first 40 bytes, which keeps the oversized case readable.
    EXPECT_EQ(save(file, text).error(),
              "General application error: The calendar was not saved: " + why)
        << text.substr(0, 40);
  }
  EXPECT_EQ(testing::read_file(file), "kept");
}

TEST_F(TimerCalendarTest, AFolderWhereTheFileBelongsIsAnIoError) {
  // A directory at the target path makes the write fail although the calendar itself is good.
  fs::create_directory(file);
  EXPECT_TRUE(save(file, kCalendar).error().starts_with("IO error: "))
      << save(file, kCalendar).error();
  // The failed save must not have removed the folder to make room.
  EXPECT_TRUE(fs::is_directory(file));
}

}  // namespace
}  // namespace zyphor
