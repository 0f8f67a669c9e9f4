#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "api/image_cache.hpp"
#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "integration/picture_server.hpp"
#include "modules/cache.hpp"
#include "modules/image_cache.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;

const std::string kPngBytes = testing::png_picture("rest");

// Member order matters: the program is built from the path of `dir`, the two references point into
// the program, and `cache` is worked out from `app`. Destruction runs the other way, so the folder
// outlives the program that uses it.
struct ImageCacheTest : ::testing::Test {
  testing::TempDir dir;
  testing::PictureServer pictures;
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();
  // Only the path is worked out here; the folder is not created. FailedDownloadsLeaveNoFile relies
  // on that, and tests that need something at or beside this path create it themselves.
  fs::path cache = *app.paths.app_data_dir() / "image_cache";

  // Without this each loopback address would be refused before a request is sent, as
  // PictureAddressesOnThisMachineNeedServicesHere shows by resetting the services.
  ImageCacheTest() { app.services = pictures.as_services(); }

  Reply download(const std::string& url) {
    return dispatcher.call("download_and_cache_image", Json{{"url", url}});
  }
  // Asks the production naming function instead of repeating its rule, so the tests follow a
  // change of naming but would not notice one beyond the checks on extension and distinctness.
  fs::path cached_file(const std::string& url) const {
    return cache / modules::cache::image_file_name(url);
  }
};

TEST_F(ImageCacheTest, DownloadsOnceAndKeepsTheBytesUnderAJpgName) {
  pictures.serve("/face.png", kPngBytes);
  const std::string url = pictures.url("/face.png");
  const fs::path file = cached_file(url);
  // The extension is fixed: both the address and the content are PNG here, yet the name ends in
  // .jpg.
  EXPECT_EQ(file.extension(), ".jpg");

  // The second call must give the same reply from disk; the single recorded request below proves
  // it.
  EXPECT_EQ(download(url), Reply(Json(file.string()).dump()));
  EXPECT_EQ(download(url), Reply(Json(file.string()).dump()));
  EXPECT_EQ(testing::read_file(file), kPngBytes);

  EXPECT_EQ(pictures.requests().size(), 1u);
}

TEST_F(ImageCacheTest, SendsThePictureRequestsHeaders) {
  // cpp-httplib drops empty header values, so this request is read raw.
  testing::RawHttpServer raw(
      "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nJPG");
  // Headers checked only: these three bytes are no picture and are refused.
  ASSERT_FALSE(download(raw.url("/p.jpg?size=2")).has_value());
  // Safe to read as soon as the download has returned, because the raw server stores the request
  // before it sends its answer.
  const std::string request = raw.request();
  EXPECT_TRUE(request.starts_with("GET /p.jpg?size=2 HTTP/1.1\r\n")) << request;
  // The line break directly after the colon shows that Referer is sent with an empty value, not
  // left out.
  EXPECT_NE(request.find("\r\nReferer:\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find(
                "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36\r\n"),
            std::string::npos)
      << request;
}

TEST_F(ImageCacheTest, AnExistingEmptyFileIsAHitWithoutARequest) {
  const std::string url = pictures.url("/never-served.jpg");
  fs::create_directories(cache);
  // The address is not registered with the server, so a download attempt would fail and be
  // recorded. The presence of the file alone decides the hit; its content is not examined.
  testing::write_file(cached_file(url), "");
  EXPECT_EQ(download(url), Reply(Json(cached_file(url).string()).dump()));
  EXPECT_TRUE(pictures.requests().empty());
}

TEST_F(ImageCacheTest, UrlsThatDifferInAnyWayAreDifferentEntries) {
  pictures.serve("/a.png", kPngBytes);
  std::set<std::string> names;
  // Upper case, a bare trailing question mark and a trailing slash must each change the file name,
  // so the address may not be normalised before it is named.
  for (const char* path : {"/a.png", "/a.png?", "/A.png", "/a.png/"}) {
    names.insert(modules::cache::image_file_name(pictures.url(path)));
  }
  EXPECT_EQ(names.size(), 4u);
  ASSERT_TRUE(download(pictures.url("/a.png")).has_value());
  // Nothing is registered under the upper-case path, so this must reach the server and fail. Had
  // the two addresses shared a file, it would succeed from the cache with only one request
  // recorded.
  ASSERT_FALSE(download(pictures.url("/A.png")).has_value());
  EXPECT_EQ(pictures.requests().size(), 2u);
}

TEST_F(ImageCacheTest, FailedDownloadsLeaveNoFile) {
  // The three answers fail at different points: 404 and 599 at the status check, while 299 passes
  // as a success status and fails on its missing body. 599 also has no reason phrase, which brings
  // out the placeholder text.
  pictures.answer("/missing.png", 404, "<html>gone</html>");
  pictures.answer("/teapot.png", 299, "");
  pictures.answer("/odd.png", 599, "x");

  struct Case {
    std::string path;
    std::string message;
    std::string log;
  };
  for (const auto& [path, message, log] : std::initializer_list<Case>{
           {"/missing.png",
            "General application error: Image download failed with status: 404 Not Found",
            "Image cache download returned HTTP 404 Not Found for "},
           {"/teapot.png", "General application error: Downloaded image is empty",
            "Downloaded image is empty from "},
           {"/odd.png",
            "General application error: Image download failed with status: 599 <unknown status "
            "code>",
            "Image cache download returned HTTP 599 <unknown status code> for "},
       }) {
    // A new capture for each case, so the exact comparison below also proves that a failure logs
    // one line and no more.
    testing::LogCapture capture;
    const std::string url = pictures.url(path);
    EXPECT_EQ(download(url), Reply(std::unexpected(message))) << path;
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"[Zyphor_lib::api::image_cache][ERROR] " + log + url});
    EXPECT_FALSE(fs::exists(cached_file(url))) << path;
  }
  // Stronger than the check on each file: a failed download must not even create the folder.
  EXPECT_FALSE(fs::exists(cache));
}

TEST_F(ImageCacheTest, FollowsTenRedirectsButNotEleven) {
  pictures.serve_redirect_chain(testing::png_picture("picture"));
  // /hop/N needs N redirects to reach the picture, so 10 is the last chain that succeeds and 11
  // the first that fails. The file is named after the address asked for, not the one that finally
  // answered.
  const std::string ten = pictures.url("/hop/10");
  EXPECT_EQ(download(ten), Reply(Json(cached_file(ten).string()).dump()));
  EXPECT_EQ(testing::read_file(cached_file(ten)), testing::png_picture("picture"));

  testing::LogCapture capture;
  const std::string eleven = pictures.url("/hop/11");
  Reply reply = download(eleven);
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().starts_with("Network error: ")) << reply.error();
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_TRUE(capture.lines()[0].starts_with(
      "[Zyphor_lib::api::image_cache][ERROR] Image cache download failed for " + eleven + ": "))
      << capture.lines()[0];
  EXPECT_FALSE(fs::exists(cached_file(eleven)));
}

TEST_F(ImageCacheTest, EveryRedirectIsCheckedBeforeAnythingIsSentThere) {
  pictures.serve_redirect_chain(kPngBytes);
  api::http::Request request = api::image_cache::picture_request(pictures.url("/hop/2"));
  // Replaces the check that `picture_request` set up with one that refuses only the end of the
  // chain, leaving the rest of the request as the command would send it.
  request.check_address = [](const std::string& url) -> std::expected<void, std::string> {
    if (url.ends_with("/hop/0")) return std::unexpected(std::string("not there"));
    return {};
  };
  auto response = api::http::send(request);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error().text, "not there");
  std::vector<std::string> seen;
  for (const auto& seen_request : pictures.requests()) seen.push_back(seen_request.path);
  // The answer from /hop/1 points to /hop/0, which is refused before it is contacted, so the
  // server never sees it. Checking only the first address, or checking after the request, would
  // change this list.
  EXPECT_EQ(seen, (std::vector<std::string>{"/hop/2", "/hop/1"}));
}

TEST_F(ImageCacheTest, PictureAddressesOnThisMachineNeedServicesHere) {
  pictures.serve("/face.png", kPngBytes);
  const std::string url = pictures.url("/face.png");
  // Undoes the fixture's setup: with no service configured on loopback, the same address that
  // works elsewhere is refused.
  app.services = api::ServiceConfig{};
  testing::LogCapture capture;
  const Reply reply = download(url);
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(
      reply.error().starts_with("Network error: the picture address http://127.0.0.1 is "
                                "refused: pictures are fetched only over https://"))
      << reply.error();
  EXPECT_TRUE(pictures.requests().empty());
  EXPECT_FALSE(fs::exists(cached_file(url)));
}

TEST_F(ImageCacheTest, UnreachableHostsAndBadUrlsAreNetworkErrors) {
  for (const char* url : {"http://127.0.0.1:1/x.png", "not a url"}) {
    Reply reply = download(url);
    ASSERT_FALSE(reply.has_value()) << url;
    EXPECT_TRUE(reply.error().starts_with("Network error: ")) << reply.error();
  }
}

TEST_F(ImageCacheTest, AFolderThatCannotBeCreatedOrWrittenIsAnIoError) {
  pictures.serve("/face.png", kPngBytes);
  const std::string url = pictures.url("/face.png");
  // Only the parent is created, so that a plain file can take the place of the cache folder and
  // make creating it fail.
  fs::create_directories(cache.parent_path());
  testing::write_file(cache, "a file where the folder belongs");
  testing::LogCapture capture;
  Reply reply = download(url);
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().starts_with("IO error: ")) << reply.error();
  EXPECT_TRUE(capture.lines().back().starts_with(
      "[Zyphor_lib::modules::cache][ERROR] Failed to create image_cache directory: "));

  // A folder where nothing can be created, not even by the superuser.
  fs::remove(cache);
  // The link leads to an existing directory, so the folder step passes and the failure moves on to
  // writing the file, which has its own log line.
  fs::create_directory_symlink("/proc/self", cache);
  reply = download(url);
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().starts_with("IO error: ")) << reply.error();
  EXPECT_TRUE(capture.lines().back().starts_with(
      "[Zyphor_lib::modules::cache][ERROR] Failed to write cached image to " +
      cached_file(url).string() + ": "))
      << capture.lines().back();
}

TEST_F(ImageCacheTest, KeepsOnlyPicturesThePageShowsWithinTheBound) {
  // The length is given because the data contains zero bytes; built from the bare literal, the
  // string would end at the first of them.
  const std::string jpeg_header(
      "\xff\xd8\xff\xe0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
      "\xff\xc0\0\x11\x08\0\x02\0\x03\x03\x01\x22\0\x02\x11\x01\x03\x11\x01",
      39);
  struct Case {
    std::string path;
    std::string body;
    std::string message;  // empty: kept
  };
  // The huge picture only declares its size: 40000 × 40000 stands in a body of 33 bytes, so it
  // must be refused from the header alone. The long one is the reverse, a valid header of 33 bytes
  // followed by as many bytes as the bound allows, so it is over by 33 and fails as a network
  // error instead of an image error.
  const std::initializer_list<Case> cases{
      {"/face.png", testing::png_picture("x", 640, 480), ""},
      {"/face.jpg", jpeg_header, ""},
      {"/page.html", "<html><script>alert(1)</script></html>",
       "Image error: The address did not answer with a PNG, JPEG, GIF or WebP picture"},
      {"/face.tif", std::string("II*\0\x08\0\0\0", 8) + std::string(64, '\0'),
       "Image error: The address did not answer with a PNG, JPEG, GIF or WebP picture"},
      {"/riff.webp", "RIFF", "Image error: The address did not answer with a PNG"},
      {"/short.png", std::string("\x89PNG\r\n\x1a\n", 8),
       "Image error: PNG: the file ends inside its header"},
      {"/huge.png", testing::png_picture("", 40'000, 40'000),
       "Image error: The picture is too large (40000 × 40000 pixels)"},
      {"/long.png", testing::png_picture(std::string(modules::image_cache::kMaxPictureBytes, 'x')),
       "Network error: "},
  };
  for (const auto& [path, body, message] : cases) {
    SCOPED_TRACE(path);
    pictures.serve(path, body);
    const std::string url = pictures.url(path);
    const Reply reply = download(url);
    if (message.empty()) {
      EXPECT_EQ(reply, Reply(Json(cached_file(url).string()).dump()));
      EXPECT_EQ(testing::read_file(cached_file(url)), body);
    } else {
      ASSERT_FALSE(reply.has_value());
      EXPECT_TRUE(reply.error().starts_with(message)) << reply.error();
      EXPECT_FALSE(fs::exists(cached_file(url)));
    }
  }
}

TEST_F(ImageCacheTest, ADownloadOverTheLimitMakesRoomButKeepsWhatItReturns) {
  // The data folder has to exist before the settings file can be written into it.
  fs::create_directories(cache.parent_path());
  testing::write_file(cache.parent_path() / "config.toml",
                      "[cache]\nclear_cache = false\ncache_size_limit_mb = 0\n"
                      "offline_save_face_codes = false\n\n[general]\ndense_mode = false\n");
  pictures.serve("/a.png", testing::png_picture("first"));
  pictures.serve("/b.png", testing::png_picture("second"));
  const std::string a = pictures.url("/a.png");
  const std::string b = pictures.url("/b.png");

  EXPECT_EQ(download(a), Reply(Json(cached_file(a).string()).dump()));
  EXPECT_TRUE(fs::exists(cached_file(a)));  // over a limit of zero, but just returned
  // With a limit of zero each stored picture is already too much, so storing the second removes
  // the first, while the file whose path is being returned is spared.
  EXPECT_EQ(download(b), Reply(Json(cached_file(b).string()).dump()));
  EXPECT_FALSE(fs::exists(cached_file(a)));
  EXPECT_EQ(testing::read_file(cached_file(b)), testing::png_picture("second"));

  // The picture that made room for another is fetched again when next wanted.
  EXPECT_EQ(download(a), Reply(Json(cached_file(a).string()).dump()));
  EXPECT_EQ(testing::read_file(cached_file(a)), testing::png_picture("first"));
  // One request each for a, b and a again; a third download answered from disk would leave the
  // count at two.
  EXPECT_EQ(pictures.requests().size(), 3u);
}

}  // namespace
}  // namespace zyphor
