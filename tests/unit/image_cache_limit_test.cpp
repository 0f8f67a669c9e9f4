// The image cache kept under its size limit and emptied on request, on real
// folders: which pictures go, what the use record says, and that nothing but
// the cache's own pictures is ever touched.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "modules/image_cache.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using modules::image_cache::ImageCache;
using modules::image_cache::Usage;
using std::chrono::system_clock;

// The fixed instant that the tests' clock and the pictures' write times are measured from, so ages
// are exact and don't depend on when the suite runs. 1,765,800,000 seconds is 20,437.5 days of
// 86,400 seconds, hence noon UTC.
const system_clock::time_point kNoon =
    system_clock::time_point(std::chrono::seconds(1'765'800'000));

// Members are initialised in the order they are declared, and each path is built from the one
// before it, so `dir` must stay first and `data` must come before `cache` and `record`.
struct ImageCacheLimitTest : ::testing::Test {
  testing::TempDir dir;
  Paths paths = Paths::under(dir.path());
  fs::path data = *paths.app_data_dir();
  fs::path cache = data / "image_cache";
  fs::path record = data / "image_cache_uses.json";
  system_clock::time_point now = kNoon;
  // The clock reads `now` through `this` on each call instead of copying it, so a test that
  // changes `now` moves the cache's time as well.
  ImageCache images{[this] { return now; }};

  // A picture of `bytes` bytes last written `minutes_ago` before noon.
  void picture(const std::string& name, std::size_t bytes, int minutes_ago) {
    fs::create_directories(cache);
    testing::write_file(cache / name, std::string(bytes, 'p'));
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it is set. Without this step the write time would be the moment the test ran, and all
    // pictures would look equally old.
    fs::last_write_time(cache / name, fs::file_time_type::clock::from_sys(
                                          kNoon - std::chrono::minutes(minutes_ago)));
  }
  // Lists every entry, including folders and files that are not pictures, so a test also sees what
  // the cache left alone. Iterating throws when the folder is missing, so a trim that removes
  // every picture must still leave the folder itself.
  std::vector<std::string> left() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cache))
      names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting makes the result comparable with a literal list.
    std::ranges::sort(names);
    return names;
  }
};

TEST_F(ImageCacheLimitTest, RemovesTheLeastRecentlyUsedUntilUnderTheLimit) {
  struct Case {
    const char* what;
    std::uint64_t limit;
    const char* keep;
    std::vector<std::string> left;
  };
  // 1.jpg was written longest ago, 3.jpg last; 100 bytes each.
  for (const auto& c : std::vector<Case>{
           {"at the limit nothing goes", 300, "", {"1.jpg", "2.jpg", "3.jpg"}},
           {"over by one byte the oldest goes", 299, "", {"2.jpg", "3.jpg"}},
           {"room for one keeps the newest", 150, "", {"3.jpg"}},
           {"a limit of zero empties the cache", 0, "", {}},
           {"the picture just returned stays, even when oldest", 150, "1.jpg", {"1.jpg"}},
           {"the picture just returned stays under a limit of zero", 0, "2.jpg", {"2.jpg"}},
       }) {
    // All cases share one ImageCache, so the whole data folder goes between them. That drops the
    // use record too, which would otherwise carry over into the next case.
    fs::remove_all(data);
    picture("1.jpg", 100, 30);
    picture("2.jpg", 100, 20);
    picture("3.jpg", 100, 10);
    // Pictures go oldest first until the total fits. With limit 150, 300 bytes become 200, then
    // 100, leaving 3.jpg. With 1.jpg as `keep`, that one is passed over, so 2.jpg and 3.jpg go
    // instead. Under a limit of zero the kept picture still stays, so the total may end above the
    // limit.
    auto held = images.trim(paths, c.limit, c.keep);
    ASSERT_TRUE(held.has_value()) << c.what << ": " << held.error().message();
    EXPECT_EQ(left(), c.left) << c.what;
    // The usage returned describes what is still held after the trim, not what was removed.
    EXPECT_EQ(*held, (Usage{.files = c.left.size(), .bytes = 100 * c.left.size()})) << c.what;
  }
}

TEST_F(ImageCacheLimitTest, AUseInMemoryOrInTheRecordOutranksTheWriteTime) {
  picture("1.jpg", 100, 30);
  picture("2.jpg", 100, 20);
  picture("3.jpg", 100, 10);
  images.note_use(paths, "1.jpg");  // shown at noon: now the newest
  // A hit writes nothing.
  EXPECT_FALSE(fs::exists(record));

  // One picture of the three has to go. 1.jpg now counts as used at noon, which leaves 2.jpg, 20
  // minutes old, as the oldest.
  ASSERT_TRUE(images.trim(paths, 200).has_value());
  EXPECT_EQ(left(), (std::vector<std::string>{"1.jpg", "3.jpg"}));

  // The use reached the record with the trim, and a fresh process (a new
  // ImageCache) goes by it.
  ImageCache later{[] { return kNoon + std::chrono::hours(1); }};
  // By write time alone 1.jpg (30 minutes) would go before 3.jpg (10 minutes). The new object has
  // no uses in memory, so 1.jpg can survive only through the record on disk.
  ASSERT_TRUE(later.trim(paths, 100).has_value());
  EXPECT_EQ(left(), std::vector<std::string>{"1.jpg"});
}

TEST_F(ImageCacheLimitTest, AMissingOrUnreadableUseRecordIsRebuiltFromTheFiles) {
  struct Case {
    const char* what;
    std::string contents;  // empty: no record at all; "/": a folder in its place
    bool warned;
  };
  // A record that can't be read as a whole gives a warning. One that parses but holds unusable
  // entries does not: those entries are passed over and the write times decide. A missing record
  // is the normal first run and stays silent.
  for (const auto& c : std::vector<Case>{
           {"missing", "", false},
           {"not JSON", "{\"version\":1,\"uses\":{\"3.jpg\":", true},
           {"another shape", "[1,2,3]", true},
           {"a newer version", R"({"version":2,"uses":{}})", true},
           {"uses that are not times", R"({"version":1,"uses":{"1.jpg":"soon","x/../1.jpg":9e99}})",
            false},
           {"a folder", "/", true},
       }) {
    fs::remove_all(data);
    picture("1.jpg", 100, 30);
    picture("2.jpg", 100, 20);
    if (c.contents == "/") {
      fs::create_directories(record);
    } else if (!c.contents.empty()) {
      testing::write_file(record, c.contents);
    }
    // Created afresh for each case, so a warning from an earlier case can't satisfy this one.
    testing::LogCapture capture;
    // 200 bytes against a limit of 100: one picture goes, and by write time it is 1.jpg. A bad
    // record must not make the trim fail or change that choice.
    auto held = images.trim(paths, 100);
    ASSERT_TRUE(held.has_value()) << c.what << ": " << held.error().message();
    EXPECT_EQ(left(), std::vector<std::string>{"2.jpg"}) << c.what;
    const auto& lines = capture.lines();
    const bool warned = std::ranges::any_of(lines, [](const std::string& line) {
      return line.starts_with(
          "[Zyphor_lib::modules::image_cache][WARN] The image cache's use record");
    });
    EXPECT_EQ(warned, c.warned) << c.what;
    // A folder in the record's place can't be read back as a file, so that case ends with the trim
    // having succeeded.
    if (c.contents != "/") {
      // Written again whole and readable.
      auto written = Json::parse(testing::read_file(record));
      EXPECT_EQ(written["version"], 1) << c.what;
      // The removed 1.jpg must have no entry left, so the record doesn't grow with pictures that
      // are gone.
      EXPECT_EQ(written["uses"].size(), 1u) << c.what;
      EXPECT_TRUE(written["uses"].contains("2.jpg")) << c.what;
    }
  }
}

TEST_F(ImageCacheLimitTest, OnlyTheCachesOwnPicturesAreCountedOrRemoved) {
  picture("1.jpg", 100, 30);
  // Twenty digits is the longest decimal form of an unsigned 64-bit number, so this name is still
  // accepted. The 21-digit name below is one too long.
  picture("12345678901234567890.jpg", 100, 20);
  // Not pictures of the cache: a write in progress, a stranger's file, a
  // folder with a picture's name and a name too long to be a hash.
  testing::write_file(cache / ".2.jpg.zyphor-1-abcdef", std::string(1000, 't'));
  testing::write_file(cache / "notes.txt", std::string(1000, 'n'));
  fs::create_directories(cache / "7.jpg");
  testing::write_file(cache / "123456789012345678901.jpg", "x");

  EXPECT_EQ(images.usage(paths), (Result<Usage>(Usage{.files = 2, .bytes = 200})));
  // Zero is the strictest limit: whatever is still there afterwards was not a candidate for
  // removal at all.
  ASSERT_TRUE(images.trim(paths, 0).has_value());
  EXPECT_EQ(left(), (std::vector<std::string>{".2.jpg.zyphor-1-abcdef", "123456789012345678901.jpg",
                                              "7.jpg", "notes.txt"}));
}

TEST_F(ImageCacheLimitTest, LoweringTheLimitInTheSettingsTrimsToIt) {
  fs::create_directories(data);
  // No limit is passed to trim_to_settings, so it has to come from this file. The pictures add up
  // to 1500 KiB, more than 1 MB; dropping the oldest leaves 900 KiB, which fits.
  testing::write_file(data / "config.toml",
                      "[cache]\nclear_cache = false\ncache_size_limit_mb = 1\n"
                      "offline_save_face_codes = false\n\n[general]\ndense_mode = false\n");
  picture("1.jpg", 600 * 1024, 30);
  picture("2.jpg", 600 * 1024, 20);
  picture("3.jpg", 300 * 1024, 10);
  auto held = images.trim_to_settings(paths);
  ASSERT_TRUE(held.has_value()) << held.error().message();
  EXPECT_EQ(*held, (Usage{.files = 2, .bytes = 900 * 1024}));
  EXPECT_EQ(left(), (std::vector<std::string>{"2.jpg", "3.jpg"}));
}

TEST_F(ImageCacheLimitTest, WithoutACacheFolderThereIsNothingToTrimOrClear) {
  EXPECT_EQ(images.usage(paths), (Result<Usage>(Usage{})));
  EXPECT_EQ(images.trim(paths, 0), (Result<Usage>(Usage{})));
  EXPECT_EQ(images.clear(paths), (Result<Usage>(Usage{})));
  // None of the three calls may create the folder as a side effect, and its absence counts as an
  // empty cache, not as an error.
  EXPECT_FALSE(fs::exists(cache));
}

// Runs the cache through the whole program: commands go by name to the dispatcher and come back as
// JSON text, so registration and reply format are tested along with the deletion.
struct ClearImageCacheTest : ::testing::Test {
  testing::TempDir dir;
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  fs::path data = *program.app().paths.app_data_dir();

  bridge::Reply call(std::string_view command) {
    return program.dispatcher().call(command, Json::object());
  }
};

TEST_F(ClearImageCacheTest, DeletesExactlyTheCachesPicturesAndSaysWhatWasFreed) {
  const fs::path cache = data / "image_cache";
  fs::create_directories(cache);
  fs::create_directories(data / "saved_faces");
  fs::create_directories(data / "face_cache");
  testing::write_file(cache / "11.jpg", std::string(1000, 'a'));
  testing::write_file(cache / "22.jpg", std::string(234, 'b'));
  // An empty picture adds nothing to the bytes but still counts as a file: 1000 + 234 + 0 gives
  // 1234 bytes in 3 files.
  testing::write_file(cache / "33.jpg", "");
  testing::write_file(cache / "notes.txt", "not ours");
  testing::write_file(data / "saved_faces" / "ART1_5.json", "{}");
  testing::write_file(data / "face_cache" / "ART1.json", "{}");
  testing::write_file(data / "config.toml", "");

  EXPECT_EQ(call("get_image_cache_usage"), bridge::Reply(R"({"files":3,"bytes":1234})"));
  // Unlike a trim, which reports what is left, clearing reports what it removed, so this reply
  // equals the usage just before it.
  EXPECT_EQ(call("clear_image_cache"), bridge::Reply(R"({"files":3,"bytes":1234})"));
  EXPECT_EQ(call("get_image_cache_usage"), bridge::Reply(R"({"files":0,"bytes":0})"));
  EXPECT_FALSE(fs::exists(cache / "11.jpg"));
  EXPECT_TRUE(fs::exists(cache / "notes.txt"));
  EXPECT_TRUE(fs::exists(data / "saved_faces" / "ART1_5.json"));
  EXPECT_TRUE(fs::exists(data / "face_cache" / "ART1.json"));
  EXPECT_TRUE(fs::exists(data / "config.toml"));
  // Cleared twice: nothing more to free.
  EXPECT_EQ(call("clear_image_cache"), bridge::Reply(R"({"files":0,"bytes":0})"));
}

TEST_F(ClearImageCacheTest, AFolderThatCannotBeListedIsAClearIoError) {
  fs::create_directories(data);
  // A plain file at the folder's path makes listing fail with ENOTDIR, number 20 on Linux. This
  // must reach the caller as an error, whereas a missing folder is answered with zeros.
  testing::write_file(data / "image_cache", "a file where the folder belongs");
  testing::LogCapture capture;
  for (std::string_view command :
       {"clear_image_cache", "get_image_cache_usage", "trim_image_cache"}) {
    EXPECT_EQ(call(command),
              bridge::Reply(std::unexpected("IO error: Not a directory (os error 20)")))
        << command;
  }
  EXPECT_TRUE(capture.lines()[0].starts_with(
      "[Zyphor_lib::modules::image_cache][ERROR] Failed to read directory "))
      << capture.lines()[0];
}

}  // namespace
}  // namespace zyphor
