/*
 * Tests the commands that copy text to the clipboard and read it back, with a recording clipboard
 * in place of the system's. The test and the program share that one object: a test sets its
 * content or failure, calls a command through the dispatcher, and then checks the reply, the
 * recorded texts and the log. Pictures get the closest look, since they are decoded from several
 * formats, answered as PNG data URLs and refused when too large or unreadable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "modules/share.hpp"
#include "support/log_capture.hpp"
#include "support/pictures.hpp"
#include "support/recording_clipboard.hpp"

namespace zyphor {
namespace {

using bridge::Reply;

using testing::RecordingClipboard;

// The clipboard is declared first because the program's initializer takes a copy of the pointer.
// The fixture keeps its own, so changes a test makes to the object reach the commands without
// rebuilding the program.
struct ClipboardCommandsTest : ::testing::Test {
  std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
  startup::Program program{App{.paths = Paths::under("/nonexistent"), .clipboard = clipboard}, {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();
};

TEST_F(ClipboardCommandsTest, CopiesTheTextAndIgnoresOtherKeys) {
  EXPECT_EQ(dispatcher.call("copy_to_clipboard", Json::parse(R"({"text":"abc","extra":1})")),
            Reply("null"));
  EXPECT_EQ(clipboard->texts, std::vector<std::string>{"abc"});
}

// A missing key and a value of the wrong type give different messages, but both are refused before
// the clipboard is touched.
TEST_F(ClipboardCommandsTest, ArgumentsThatDoNotDecodeLeaveTheClipboardAlone) {
  EXPECT_EQ(dispatcher.call("copy_to_clipboard", Json::object()),
            Reply(std::unexpected("invalid args `text` for command `copy_to_clipboard`: command "
                                  "copy_to_clipboard missing required key text")));
  EXPECT_EQ(dispatcher.call("copy_to_clipboard", Json::parse(R"({"text":5})")),
            Reply(std::unexpected("invalid args `text` for command `copy_to_clipboard`: invalid "
                                  "type: integer `5`, expected a string")));
  EXPECT_TRUE(clipboard->texts.empty());
}

TEST_F(ClipboardCommandsTest, AFailingClipboardIsReportedAndLogged) {
  // From here the clipboard fails with this text, which must reappear at the end of both the reply
  // and the log line.
  clipboard->failure = "access denied";
  testing::LogCapture capture;
  EXPECT_EQ(
      dispatcher.call("copy_to_clipboard", Json::parse(R"({"text":"abc"})")),
      Reply(std::unexpected("General application error: Clipboard write failed: access denied")));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "[Zyphor_lib::commands::clipboard][ERROR] Clipboard write failed: access denied"});
}

TEST_F(ClipboardCommandsTest, ReadsAPictureAsAPngDataUrlAndElseTheText) {
  // Two pixels of four bytes each, red and then blue; the blue one has alpha 128, so a format or
  // conversion that drops transparency shows up in the comparison.
  const platform::RgbaImage picture{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
  // JPEG has no alpha channel, so its case needs a picture that is opaque throughout.
  const platform::RgbaImage opaque{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  // The owner's file in any format the program decodes comes back as a PNG.
  struct Offered {
    std::string file;
    platform::RgbaImage expected;
    // JPEG compression changes pixel values, so for that case only the width and height are
    // compared.
    bool lossless = true;
  };
  const Offered offered[] = {
      {testing::png_bytes(picture), picture},
      {testing::webp_bytes(picture), picture},
      {testing::tiff_bytes(picture), picture},
      {testing::jpeg_bytes(opaque), opaque, false},
  };
  for (const auto& [file, expected, lossless] : offered) {
    clipboard->content = {.picture = file, .text = "ignored while there is a picture"};
    auto reply = dispatcher.call("read_clipboard", Json::object());
    ASSERT_TRUE(reply.has_value()) << reply.error();
    const auto answer = Json::parse(*reply);
    const std::string url = answer.at("picture");
    const std::string prefix = "data:image/png;base64,";
    // This must stop the test on a mismatch, because the next step cuts off exactly this many
    // characters and decodes the rest as base64.
    ASSERT_EQ(url.substr(0, prefix.size()), prefix);
    auto decoded =
        modules::share::decode_picture(testing::base64_decode(url.substr(prefix.size())));
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->width, expected.width);
    EXPECT_EQ(decoded->height, expected.height);
    if (lossless) {
      EXPECT_EQ(decoded->pixels, expected.pixels);
    }
  }

  // Text is answered only when no picture is offered, and a clipboard with neither gives null
  // rather than an error.
  clipboard->content = {.text = "ART12345"};
  EXPECT_EQ(dispatcher.call("read_clipboard", Json::object()), Reply(R"({"text":"ART12345"})"));
  clipboard->content = {};
  EXPECT_EQ(dispatcher.call("read_clipboard", Json::object()), Reply("null"));
}

TEST_F(ClipboardCommandsTest, APictureIsRefusedFromItsHeaderBeforeAnyPixelIsDecoded) {
  // Both oversized pictures must be named with the size their header announces: 40000 × 40000 is
  // 1.6 billion pixels, while 7681 × 4320 is about 33 million and is refused as well.
  const std::pair<std::string, std::string> cases[] = {
      // A 6 MB screenshot-sized file may announce 1.6 billion pixels; here
      // the file is a few dozen bytes, so only the header can have said so.
      {testing::png_announcing(40'000, 40'000),
       "the picture on the clipboard is too large (40000 × 40000 pixels)"},
      {testing::png_announcing(7681, 4320),
       "the picture on the clipboard is too large (7681 × 4320 pixels)"},
      {"GIF89a", "the picture on the clipboard cannot be read: "},
      {"not a picture at all", "the picture on the clipboard cannot be read: "},
  };
  for (const auto& [file, reason] : cases) {
    clipboard->content = {.picture = file};
    testing::LogCapture capture;
    auto reply = dispatcher.call("read_clipboard", Json::object());
    ASSERT_FALSE(reply.has_value()) << reason;
    // Only the start is compared, because the two unreadable files have further detail after the
    // colon.
    EXPECT_THAT(reply.error(), ::testing::StartsWith(
                                   "General application error: Clipboard read failed: " + reason));
    EXPECT_EQ(capture.lines().size(), 1u) << reason;
  }
}

TEST_F(ClipboardCommandsTest, AClipboardThatCannotBeReadIsReportedAndLogged) {
  // The same failure field serves reading and writing; the command supplies the "read failed" or
  // "write failed" part of the message.
  clipboard->failure = "the clipboard did not answer in time";
  testing::LogCapture capture;
  EXPECT_EQ(dispatcher.call("read_clipboard", Json::object()),
            Reply(std::unexpected("General application error: Clipboard read failed: the "
                                  "clipboard did not answer in time")));
  EXPECT_EQ(capture.lines(), std::vector<std::string>{
                                 "[Zyphor_lib::commands::clipboard][ERROR] Clipboard read failed: "
                                 "the clipboard did not answer in time"});
}

}  // namespace
}  // namespace zyphor
