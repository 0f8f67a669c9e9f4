#include <gtest/gtest.h>

#include "app/bridge.hpp"
#include "app/startup.hpp"
#include "support/log_capture.hpp"

namespace zyphor {
namespace {

using bridge::Reply;

struct RecordingClipboard final : platform::Clipboard {
  std::vector<std::string> texts;
  std::string failure;
  platform::Outcome write_text(std::string_view text) override {
    if (!failure.empty()) return std::unexpected(failure);
    texts.emplace_back(text);
    return {};
  }
  platform::Outcome write_image(const platform::RgbaImage&) override { return {}; }
};

struct CopyToClipboardTest : ::testing::Test {
  std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
  startup::Program program{App{.paths = Paths::under("/nonexistent"), .clipboard = clipboard}, {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();
};

TEST_F(CopyToClipboardTest, CopiesTheTextAndIgnoresOtherKeys) {
  EXPECT_EQ(dispatcher.call("copy_to_clipboard", Json::parse(R"({"text":"abc","extra":1})")),
            Reply("null"));
  EXPECT_EQ(clipboard->texts, std::vector<std::string>{"abc"});
}

TEST_F(CopyToClipboardTest, ArgumentsThatDoNotDecodeLeaveTheClipboardAlone) {
  EXPECT_EQ(dispatcher.call("copy_to_clipboard", Json::object()),
            Reply(std::unexpected("invalid args `text` for command `copy_to_clipboard`: command "
                                  "copy_to_clipboard missing required key text")));
  EXPECT_EQ(dispatcher.call("copy_to_clipboard", Json::parse(R"({"text":5})")),
            Reply(std::unexpected("invalid args `text` for command `copy_to_clipboard`: invalid "
                                  "type: integer `5`, expected a string")));
  EXPECT_TRUE(clipboard->texts.empty());
}

TEST_F(CopyToClipboardTest, AFailingClipboardIsReportedAndLogged) {
  clipboard->failure = "access denied";
  testing::LogCapture capture;
  EXPECT_EQ(
      dispatcher.call("copy_to_clipboard", Json::parse(R"({"text":"abc"})")),
      Reply(std::unexpected("General application error: Clipboard write failed: access denied")));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "[Zyphor_lib::commands::clipboard][ERROR] Clipboard write failed: access denied"});
}

}  // namespace
}  // namespace zyphor
