/*
 * Runs the share commands through the dispatcher of a complete program and checks the reply, the
 * log and the place where the card ends up. A local server supplies the pictures, good and broken,
 * so a call goes from arguments to download, rendering and delivery on one machine. The expected
 * card is rendered in the test from the same picture bytes, so a command is compared with the
 * renderer and not with a stored image.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "integration/picture_server.hpp"
#include "modules/share.hpp"
#include "support/log_capture.hpp"
#include "support/pictures.hpp"
#include "support/recording_clipboard.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;

using testing::RecordingClipboard;

// Member order matters: the program's initializer reads dir and clipboard, and app and dispatcher
// are references into program, so each must be declared after what it uses.
struct ShareCommandsTest : ::testing::Test {
  testing::TempDir dir;
  testing::PictureServer pictures;
  std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
  startup::Program program{
      App{.paths = Paths::under(dir.path()).with_resource_dir(testing::build_resource_dir()),
          .clipboard = clipboard},
      {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();
  std::string face = testing::jpeg_bytes(testing::gradient(600, 800));

  ShareCommandsTest() {
    app.services = pictures.as_services();
    pictures.serve("/face.jpg", face, "image/jpeg");
    // The 404 has a body and the empty answer has status 200, so each trips a different download
    // check. The web page passes both and fails only when it is decoded.
    pictures.answer("/missing.jpg", 404, "<html>Not Found</html>");
    pictures.answer("/empty.jpg", 200, "");
    pictures.serve("/page.html", "<!DOCTYPE html><html><body>a page</body></html>", "text/html");
    pictures.serve_redirect_chain(face);
  }

  // The default plan id has to match the one in expected_png(), or the byte comparisons fail.
  Json args(const std::string& path, std::string plan_id = "12345") {
    return Json{{"planId", plan_id}, {"name", "Someone"}, {"pictureUrl", pictures.url(path)}};
  }
  Json save_args(const std::string& path, const fs::path& target) {
    Json out = args(path);
    out["savePath"] = target.string();
    return out;
  }
  // Rendering again works as an expectation only while equal inputs give equal bytes. A failed
  // render is reported here and returns an empty string, because a fatal ASSERT cannot be used in
  // a function that returns a value.
  std::string expected_png() {
    auto png = modules::share::render_share_card(app.paths, "12345", face);
    EXPECT_TRUE(png.has_value());
    return png ? *png : std::string();
  }
};

TEST_F(ShareCommandsTest, GenerateAnswersTheCardAsAPngDataUrl) {
  Reply reply = dispatcher.call("generate_share_image", args("/face.jpg"));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // The reply is JSON text, so the URL arrives as a quoted string and is parsed before its prefix
  // is checked.
  const std::string url = Json::parse(*reply).get<std::string>();
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(url.starts_with(prefix));
  // The search starts behind the prefix: the base64 must be one unbroken run, without line
  // wrapping.
  EXPECT_EQ(url.find_first_of("\r\n", prefix.size()), std::string::npos);
  const std::string png = testing::base64_decode(url.substr(prefix.size()));
  EXPECT_EQ(png, expected_png());
  const auto card = testing::read_png(png);
  // The source picture is 600 by 800, so this size belongs to the card's layout and not to the
  // picture.
  EXPECT_EQ(card.width, 800u);
  EXPECT_EQ(card.height, 960u);
  // The card's picture is fetched afresh, never through the image cache.
  EXPECT_FALSE(fs::exists(*app.paths.app_data_dir() / "image_cache"));
  // expected_png() works from bytes in memory and adds no request, so the single one is the
  // command's own. The ASSERT also guards the index below.
  ASSERT_EQ(pictures.requests().size(), 1u);
  EXPECT_EQ(pictures.requests()[0].get_header_value("User-Agent"),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
}

TEST_F(ShareCommandsTest, SaveWritesThePngWhereverItIsToldAndReplacesOldFiles) {
  const fs::path no_extension = dir / "card";
  const fs::path existing = dir / "old.png";
  testing::write_file(existing, "an older card");
  // The first target does not exist and has no extension, which shows that none is appended. The
  // second holds other text, and full equality shows that nothing of it is left.
  for (const fs::path& target : {no_extension, existing}) {
    EXPECT_EQ(dispatcher.call("save_share_image", save_args("/face.jpg", target)), Reply("null"));
    EXPECT_EQ(testing::read_file(target), expected_png()) << target;
  }
}

TEST_F(ShareCommandsTest, SaveIntoAMissingFolderFailsAndWritesNothing) {
  const fs::path target = dir / "no-such-folder" / "card.png";
  testing::LogCapture capture;
  Reply reply = dispatcher.call("save_share_image", save_args("/face.jpg", target));
  // The caller gets the system error without the path; only the log line names the target.
  EXPECT_EQ(reply, Reply(std::unexpected("IO error: No such file or directory (os error 2)")));
  EXPECT_EQ(capture.lines().back(),
            "[Zyphor_lib::commands::share][ERROR] Failed to save share image to " +
                target.string() + ": No such file or directory (os error 2)");
  // The missing folder must not be created as a side effect of the failed save.
  EXPECT_FALSE(fs::exists(target.parent_path()));
}

TEST_F(ShareCommandsTest, CopyPutsTheCardsPixelsOnTheClipboard) {
  EXPECT_EQ(dispatcher.call("copy_share_image", args("/face.jpg")), Reply("null"));
  ASSERT_EQ(clipboard->images.size(), 1u);
  const auto& image = clipboard->images[0];
  EXPECT_EQ(image.width, 800u);
  EXPECT_EQ(image.height, 960u);
  // Pixels are compared, not PNG bytes, because the clipboard receives a decoded image with its
  // width and height.
  EXPECT_EQ(image.pixels, testing::read_png(expected_png()).pixels);
}

TEST_F(ShareCommandsTest, AClipboardThatFailsOrIsMissingIsReported) {
  clipboard->failure = "the display is gone";
  testing::LogCapture capture;
  EXPECT_EQ(
      dispatcher.call("copy_share_image", args("/face.jpg")),
      Reply(std::unexpected(
          "General application error: Failed to copy image to clipboard: the display is gone")));
  EXPECT_EQ(capture.lines().back(),
            "[Zyphor_lib::commands::share][ERROR] Failed to copy image to clipboard: the display "
            "is gone");

  // The dispatcher works on this same app, so clearing the pointer takes effect at the next call
  // and has to end in an error reply.
  app.clipboard = nullptr;
  EXPECT_EQ(dispatcher.call("copy_share_image", args("/face.jpg")),
            Reply(std::unexpected("General application error: Failed to copy image to clipboard: "
                                  "no clipboard is available")));
}

TEST_F(ShareCommandsTest, DownloadFailuresReachEveryCommandUnchanged) {
  struct Case {
    std::string path;
    std::string message;
    std::string log;
  };
  const std::vector<Case> cases{
      {"/missing.jpg", "General application error: Image download failed with HTTP 404 Not Found",
       "[Zyphor_lib::api::share][ERROR] Image download failed with HTTP 404 Not Found for " +
           pictures.url("/missing.jpg")},
      {"/empty.jpg", "General application error: Downloaded image is empty",
       "[Zyphor_lib::api::share][ERROR] Downloaded image is empty from " +
           pictures.url("/empty.jpg")},
  };
  const fs::path target = dir / "card.png";
  for (const auto& [path, message, log] : cases) {
    // A capture for each path keeps its lines apart. Three commands with one failure each must
    // give exactly three equal lines, so a second log entry from any command would fail the
    // comparison.
    testing::LogCapture capture;
    EXPECT_EQ(dispatcher.call("generate_share_image", args(path)), Reply(std::unexpected(message)));
    EXPECT_EQ(dispatcher.call("save_share_image", save_args(path, target)),
              Reply(std::unexpected(message)));
    EXPECT_EQ(dispatcher.call("copy_share_image", args(path)), Reply(std::unexpected(message)));
    EXPECT_EQ(capture.lines(), std::vector<std::string>(3, log));
  }
  // Both cases share this target, so one check after the loop covers both failed saves.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(clipboard->images.empty());
}

TEST_F(ShareCommandsTest, AWebPageInsteadOfAPictureIsAnImageError) {
  testing::LogCapture capture;
  Reply reply = dispatcher.call("generate_share_image", args("/page.html"));
  ASSERT_FALSE(reply.has_value());
  // Only the start is compared, since the rest is the decoder's own wording.
  EXPECT_TRUE(reply.error().starts_with("Image error: ")) << reply.error();
  EXPECT_TRUE(capture.lines().back().starts_with(
      "[Zyphor_lib::modules::share][ERROR] Failed to decode face image: "));
}

TEST_F(ShareCommandsTest, NetworkFailuresAreNetworkErrors) {
  // /hop/10 still reaches the picture while /hop/11 below does not, which fixes where the
  // following of redirects ends.
  EXPECT_EQ(dispatcher.call("generate_share_image", args("/hop/10")).has_value(), true);
  testing::LogCapture capture;
  for (const std::string& url :
       {pictures.url("/hop/11"), std::string("http://127.0.0.1:1/face.jpg")}) {
    // The path is only a placeholder: the whole URL is replaced, because the second address is not
    // on the picture server. It uses port 1 of the local machine, where no server is expected to
    // listen.
    Json call_args = args("/");
    call_args["pictureUrl"] = url;
    Reply reply = dispatcher.call("generate_share_image", call_args);
    ASSERT_FALSE(reply.has_value());
    EXPECT_TRUE(reply.error().starts_with("Network error: ")) << reply.error();
    EXPECT_TRUE(capture.lines().back().starts_with(
        "[Zyphor_lib::api::share][ERROR] Failed to download image from " + url + ": "))
        << capture.lines().back();
  }
}

TEST_F(ShareCommandsTest, EveryArgumentIsRequiredButTheNameIsNotOnTheCard) {
  Json missing = args("/face.jpg");
  missing.erase("name");
  EXPECT_EQ(dispatcher.call("generate_share_image", missing),
            Reply(std::unexpected("invalid args `name` for command `generate_share_image`: command "
                                  "generate_share_image missing required key name")));
  EXPECT_EQ(dispatcher.call("save_share_image", args("/face.jpg")),
            Reply(std::unexpected("invalid args `savePath` for command `save_share_image`: command "
                                  "save_share_image missing required key savePath")));
  Json other_name = args("/face.jpg");
  other_name["name"] = "Someone Else";
  // Equal data URLs for two names show that the name, though required, does not change the card.
  EXPECT_EQ(dispatcher.call("generate_share_image", other_name),
            dispatcher.call("generate_share_image", args("/face.jpg")));
}

}  // namespace
}  // namespace zyphor
