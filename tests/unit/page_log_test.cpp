#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "commands/log.hpp"
#include "support/log_capture.hpp"

namespace zyphor {
namespace {

using bridge::Reply;
using ::testing::ElementsAre;

struct PageLogTest : ::testing::Test {
  startup::Program program{App{.paths = Paths::under("/nonexistent")}, {}};
  bridge::Dispatcher& dispatcher = program.dispatcher();
};

TEST_F(PageLogTest, APageNoteIsOneWarningLine) {
  testing::LogCapture log;
  EXPECT_EQ(
      dispatcher.call("log_page_failure",
                      Json{{"note", "Face data is not JSON: JSON Parse error: Expected '}'"}}),
      Reply("null"));
  EXPECT_THAT(log.lines(), ElementsAre("[Zyphor_lib::commands::log][WARN] Page: Face data is not "
                                       "JSON: JSON Parse error: Expected '}'"));
}

TEST(PageLogLine, IsOneBoundedLine) {
  using commands::log::kMaxNoteBytes;
  using commands::log::log_line_of;
  struct Case {
    std::string name;
    std::string note;
    std::string line;
  };
  // "é" is two bytes: a cut that would fall between them falls before it.
  const std::string straddling = std::string(kMaxNoteBytes - 1, 'a') + "é";
  const Case cases[] = {
      {"plain", "parse error at line 1", "parse error at line 1"},
      {"line breaks", "first\nsecond\r\nthird\tend", "first second  third end"},
      {"a forged line", "x\n[2026-01-01][00:00:00][Zyphor_lib::api::face][ERROR] y",
       "x [2026-01-01][00:00:00][Zyphor_lib::api::face][ERROR] y"},
      {"exactly the limit", std::string(kMaxNoteBytes, 'a'), std::string(kMaxNoteBytes, 'a')},
      {"over the limit", std::string(kMaxNoteBytes + 500, 'a'),
       std::string(kMaxNoteBytes, 'a') + "…"},
      {"a character on the limit", straddling, std::string(kMaxNoteBytes - 1, 'a') + "…"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(log_line_of(c.note), c.line) << c.name;
}

}  // namespace
}  // namespace zyphor
