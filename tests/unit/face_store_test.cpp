/*
 * Tests the store of face records in its two folders: face_cache, with one file per plan that is
 * written only when offline saving is on, and saved_faces, which holds favorites and may hold
 * several per plan. Most tests send commands through the dispatcher and then look at the files
 * themselves, or plant files first and see how the commands treat them. File naming, record text
 * and timestamps are also tested directly. Cache tests must turn offline saving on before their
 * first save.
 */
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "core/files.hpp"
#include "modules/cache.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;
using modules::cache::FaceMetadata;

// A settings file that differs from the defaults in the one way that matters here: with
// offline_save_face_codes true, save_face_to_cache writes files instead of answering that the
// cache is disabled.
constexpr const char* kOfflineOn =
    "[cache]\nclear_cache = false\ncache_size_limit_mb = 500\noffline_save_face_codes = true\n\n"
    "[general]\ndense_mode = false\n";

// Each test gets a fresh folder and a program of its own. The references and the data path come
// from the program, which itself needs dir, so the declaration order has to stay.
struct FaceStoreTest : ::testing::Test {
  testing::TempDir dir;
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();
  fs::path data = *app.paths.app_data_dir();

  // The arguments are JSON text, so a value containing quotes or backslashes must be escaped
  // before it is put in; metadata() does this with dump().
  Reply call(std::string_view command, const std::string& args) {
    return dispatcher.call(command, Json::parse(args));
  }
  // The data folder may not exist yet, because the program creates it only when a command needs
  // it.
  void turn_offline_saving_on() {
    fs::create_directories(data);
    testing::write_file(data / "config.toml", kOfflineOn);
  }
  // Builds the arguments of a save. The plan ID and face code are quoted and escaped by dump(),
  // but extra is pasted in raw after the last field, so it must begin with a comma, as in
  // ,"timestamp":5.
  static std::string metadata(std::string_view plan_id, std::string_view face_code,
                              std::string_view extra = "") {
    return fmt::format(
        R"({{"metadata":{{"plan_id":{},"author_name":"Ann","face_code":{},"image_url":"https://img/1.jpg"{}}}}})",
        Json(plan_id).dump(), Json(face_code).dump(), extra);
  }
  // A failed reply is recorded as a test failure and becomes a null Json, so the caller can carry
  // on without reading a value that is not there. Json sorts object keys, so tests of field order
  // must look at the raw reply instead.
  static Json result(const Reply& reply) {
    EXPECT_TRUE(reply.has_value()) << reply.error();
    return reply ? Json::parse(*reply) : Json();
  }
  // Names are sorted because a directory iterator promises no order. The folder must exist, or the
  // iterator throws.
  std::vector<std::string> entries(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Whole seconds, the same unit as the record timestamps, so a time taken before and one taken
// after a save can bracket the stamp.
std::uint64_t now_seconds() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

TEST(FileStemTest, KeepsLettersAndNumbersOfEveryScript) {
  struct Case {
    std::string plan_id;
    std::string stem;
  };
  // Each character that is not a letter or number becomes one underscore, so "../../etc/passwd"
  // starts with six. An emoji counts as one character, and the stray byte \xff also gives one. The
  // literal "A\xff" is split from "B" because B would otherwise be read as another hex digit.
  for (const auto& [plan_id, stem] : std::initializer_list<Case>{
           {"ART-1", "ART_1"},
           {"ART_1", "ART_1"},
           {"ART123", "ART123"},
           {"a.b/c\\d:e f", "a_b_c_d_e_f"},
           {"../../etc/passwd", "______etc_passwd"},
           {"中文ART", "中文ART"},
           {"Café-Zoë", "Café_Zoë"},
           {"Ⅻ²٣", "Ⅻ²٣"},       // letter number, other number, Arabic-Indic digit
           {"कि", "कि"},         // a vowel sign is alphabetic too
           {"e\xcc\x81", "e_"},  // a combining accent is not
           {"😀!", "__"},
           {"a\tb\x7f", "a_b_"},
           {"A\xff"
            "B",
            "A_B"},  // bytes that are not UTF-8
           {"", ""},
       }) {
    EXPECT_EQ(modules::cache::file_stem(plan_id), stem) << plan_id;
  }
}

TEST(FileStemTest, LongStemsKeepTheirStartAndEndInAHashOfTheWholeId) {
  using modules::cache::file_stem;
  using modules::cache::kMaxStemBytes;
  // An ID of exactly the greatest length is still used unchanged; one byte more switches to the
  // shortened form.
  const std::string longest(kMaxStemBytes, 'A');
  EXPECT_EQ(file_stem(longest), longest);  // every ordinary ID keeps its name
  struct Case {
    std::string plan_id;
    std::size_t kept;  // bytes of the stem kept before "_" and the hash
  };
  // The shortened form is the kept start, one underscore and 16 hex digits, so 183 kept bytes give
  // a stem of 200. In the last case 150 letters of two bytes make 300 bytes; 183 would cut a
  // letter in half, so 182 bytes, or 91 letters, are kept.
  for (const auto& [plan_id, kept] : std::initializer_list<Case>{
           {std::string(kMaxStemBytes + 1, 'A'), 183},
           {std::string(253, 'B'), 183},
           {std::string(4000, '-'), 183},
           // Two-byte letters: the cut falls between characters, not inside one.
           {[] {
              std::string text;
              for (int i = 0; i < 150; ++i) text += "é";
              return text;
            }(),
            182},
       }) {
    const std::string stem = file_stem(plan_id);
    SCOPED_TRACE(stem);
    ASSERT_EQ(stem.size(), kept + 17);
    EXPECT_LE(stem.size(), kMaxStemBytes);
    // The start must equal the stem of the ID's own start, which is short enough to be converted
    // without a hash. For the 4000 hyphens that means 183 underscores.
    EXPECT_EQ(stem.substr(0, kept), file_stem(plan_id.substr(0, kept)));
    EXPECT_EQ(stem[kept], '_');
    // Everything after the underscore must be a lower-case hex digit; npos means that no other
    // character was found.
    EXPECT_EQ(stem.find_first_not_of("0123456789abcdef", kept + 1), std::string::npos);
    EXPECT_TRUE(files::is_valid_utf8(stem));
  }
  // IDs that share a long start still get stems of their own.
  EXPECT_NE(file_stem(std::string(252, 'C') + "1"), file_stem(std::string(252, 'C') + "2"));
}

TEST(RecordTextTest, IsTwoSpaceJsonInFieldOrderWithUtf8AndNoFinalLineFeed) {
  // The values cover the escaping rules: quotes, backslashes, line feeds and control characters
  // are escaped, while slashes and non-ASCII letters are written as they are. The unset remote
  // picture address leaves no key behind.
  FaceMetadata record{.plan_id = "ART中文",
                      .author_name = "Zoë \"Z\"\n\x01",
                      .face_code = "a/b\\c",
                      .image_url = "https://img/1.jpg?x=1&y=2",
                      .timestamp = 1700000000};
  EXPECT_EQ(modules::cache::record_text(record),
            "{\n"
            "  \"plan_id\": \"ART中文\",\n"
            "  \"author_name\": \"Zoë \\\"Z\\\"\\n\\u0001\",\n"
            "  \"face_code\": \"a/b\\\\c\",\n"
            "  \"image_url\": \"https://img/1.jpg?x=1&y=2\",\n"
            "  \"timestamp\": 1700000000\n"
            "}");
}

TEST(RecordTextTest, TextThatIsNotUtf8CannotBeSerialized) {
  // The byte 0xff cannot occur in UTF-8. The problem must come back as an error value, not as an
  // exception or as altered text.
  auto text = modules::cache::record_text(FaceMetadata{.plan_id = "A\xff"});
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().find("invalid UTF-8 byte"), std::string::npos) << text.error();
}

TEST(UnixTimestampTest, AClockBefore1970ReadsAsZeroWithAWarning) {
  testing::LogCapture capture;
  using std::chrono::system_clock;
  // Five seconds before the epoch would wrap to a huge number if it were simply converted to an
  // unsigned type, so it is clamped to 0.
  EXPECT_EQ(modules::cache::unix_timestamp(system_clock::time_point(std::chrono::seconds(-5))), 0u);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_TRUE(
      capture.lines()[0].starts_with("[Zyphor_lib::modules::cache][WARN] System clock error: "))
      << capture.lines()[0];
  // Fractions are cut off, not rounded: 999 milliseconds past the second still give 1700000000.
  EXPECT_EQ(modules::cache::unix_timestamp(
                system_clock::time_point(std::chrono::milliseconds(1'700'000'000'999))),
            1'700'000'000u);
}

TEST_F(FaceStoreTest, WithDefaultSettingsNothingIsCached) {
  // Being switched off is not an error: the reply is a success whose text says so, and not even
  // the folder is created.
  EXPECT_EQ(call("save_face_to_cache", metadata("ART1", "code")),
            Reply(R"("Offline cache is disabled in settings")"));
  EXPECT_FALSE(fs::exists(data / "face_cache"));
  EXPECT_TRUE(fs::exists(data / "config.toml"));  // the settings read created the defaults
  EXPECT_EQ(call("get_face_from_cache", R"({"planId":"ART1"})"), Reply("null"));
}

TEST_F(FaceStoreTest, ACachedRecordIsWrittenExactlyAndReadBackWithTheSaveTime) {
  turn_offline_saving_on();
  const std::uint64_t before = now_seconds();
  // The second pass sends a timestamp of 5, which must be ignored: the record carries the time of
  // the save either way, and the second save replaces the first file.
  for (std::string_view extra : {"", R"(,"timestamp":5)"}) {
    const fs::path file = data / "face_cache" / "ART中文_1.json";
    EXPECT_EQ(call("save_face_to_cache", metadata("ART中文-1", "code-1", extra)),
              Reply(Json("Cached to " + file.string()).dump()));
    Json record = result(call("get_face_from_cache", R"({"planId":"ART中文-1"})"));
    const auto timestamp = record["timestamp"].get<std::uint64_t>();
    EXPECT_GE(timestamp, before);
    // The clock is read again here, after the save, so the stamp must lie between the two readings
    // even if a second passes in the meantime.
    EXPECT_LE(timestamp, now_seconds());
    // The same record is compared in two orders: the parsed Json lists its keys alphabetically,
    // while the file below keeps the order of the record's fields.
    EXPECT_EQ(
        record.dump(),
        fmt::format(
            R"({{"author_name":"Ann","face_code":"code-1","image_url":"https://img/1.jpg","plan_id":"ART中文-1","timestamp":{}}})",
            timestamp));
    EXPECT_EQ(testing::read_file(file),
              fmt::format("{{\n  \"plan_id\": \"ART中文-1\",\n  \"author_name\": \"Ann\",\n"
                          "  \"face_code\": \"code-1\",\n  \"image_url\": \"https://img/1.jpg\",\n"
                          "  \"timestamp\": {}\n}}",
                          timestamp));
  }
}

TEST_F(FaceStoreTest, ResultsKeepTheRecordsFieldOrder) {
  turn_offline_saving_on();
  ASSERT_TRUE(call("save_face_to_cache", metadata("ART9", "c")).has_value());
  Reply reply = call("get_face_from_cache", R"({"planId":"ART9"})");
  ASSERT_TRUE(reply.has_value());
  // The raw reply is compared because parsing it into Json would sort the keys and hide the order
  // under test.
  EXPECT_TRUE(reply->starts_with(
      R"({"plan_id":"ART9","author_name":"Ann","face_code":"c","image_url":"https://img/1.jpg","timestamp":)"))
      << *reply;
}

TEST_F(FaceStoreTest, PlanIdsWithTheSameStemShareOneFile) {
  turn_offline_saving_on();
  ASSERT_TRUE(call("save_face_to_cache", metadata("ART_1", "underscore")).has_value());
  // Both IDs map to ART_1.json, and the record is returned as stored: asking for "ART-1" yields
  // the one saved under "ART_1". A later save under either ID replaces it.
  Json record = result(call("get_face_from_cache", R"({"planId":"ART-1"})"));
  EXPECT_EQ(record["plan_id"], "ART_1");
  EXPECT_EQ(record["face_code"], "underscore");

  ASSERT_TRUE(call("save_face_to_cache", metadata("ART-1", "hyphen")).has_value());
  EXPECT_EQ(result(call("get_face_from_cache", R"({"planId":"ART_1"})"))["face_code"], "hyphen");
  EXPECT_EQ(entries(data / "face_cache"), std::vector<std::string>{"ART_1.json"});
}

TEST_F(FaceStoreTest, SeparatorsInAPlanIdNeverLeaveTheFolder) {
  turn_offline_saving_on();
  // Dots, slashes and the backslash each become an underscore, so "../a.b/c\d" is stored as
  // ___a_b_c_d.json. An empty ID has an empty stem and is stored as ".json".
  ASSERT_TRUE(call("save_face_to_cache", metadata("../a.b/c\\d", "x")).has_value());
  ASSERT_TRUE(call("save_face_to_cache", metadata("", "empty")).has_value());
  EXPECT_EQ(entries(data / "face_cache"), (std::vector<std::string>{".json", "___a_b_c_d.json"}));
  // Listing the parent folder shows that no file was written one level up.
  EXPECT_EQ(entries(data), (std::vector<std::string>{"config.toml", "face_cache"}));
  EXPECT_EQ(result(call("get_face_from_cache", R"({"planId":""})"))["face_code"], "empty");
}

// Each link stands where the cache would look for a plan's record: one leads to a readable record,
// one to a file with other content, and one to nothing.
TEST_F(FaceStoreTest, ALinkInTheCacheIsNeitherReadNorWrittenThrough) {
  turn_offline_saving_on();
  const fs::path cache = data / "face_cache";
  fs::create_directories(cache);
  // A record elsewhere, and a file the link's planter wants overwritten.
  const std::string elsewhere = R"({"plan_id":"ARTread","author_name":"Eve","face_code":"x",)"
                                R"("image_url":"https://img/2.jpg","timestamp":1})";
  testing::write_file(dir.path() / "record.json", elsewhere);
  testing::write_file(dir.path() / "target.txt", "keep me");
  fs::create_symlink(dir.path() / "record.json", cache / "ARTread.json");
  fs::create_symlink(dir.path() / "target.txt", cache / "ARTwrite.json");
  fs::create_symlink(dir.path() / "nowhere.json", cache / "ARTdangling.json");

  // The target is a complete record, so a read that followed the link would answer it; null shows
  // that the link itself was turned down.
  EXPECT_EQ(call("get_face_from_cache", R"({"planId":"ARTread"})"), Reply("null"));
  for (const char* plan : {"ARTwrite", "ARTdangling"}) {
    ASSERT_TRUE(call("save_face_to_cache", metadata(plan, "mine")).has_value()) << plan;
    // The link gave way to the cache's own file; what it pointed at is untouched.
    const fs::path file = cache / (std::string(plan) + ".json");
    EXPECT_FALSE(fs::is_symlink(file)) << plan;
    EXPECT_EQ(
        result(call("get_face_from_cache", fmt::format(R"({{"planId":"{}"}})", plan)))["face_code"],
        "mine");
  }
  EXPECT_EQ(testing::read_file(dir.path() / "target.txt"), "keep me");
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere.json"));
  EXPECT_EQ(testing::read_file(dir.path() / "record.json"), elsewhere);
}

// Covers a missing file, a folder with a record's name, text that is not JSON, a record with
// missing fields and one that is not UTF-8.
TEST_F(FaceStoreTest, UnusableCacheFilesReadAsNotCached) {
  turn_offline_saving_on();
  fs::create_directories(data / "face_cache" / "ARTdir.json");
  testing::write_file(data / "face_cache" / "ARTbroken.json", "{not json");
  testing::write_file(data / "face_cache" / "ARTpartial.json", R"({"plan_id":"ARTpartial"})");
  testing::write_file(data / "face_cache" / "ARTlatin1.json", "{\"plan_id\":\"\xe9\"}");
  testing::LogCapture capture;
  for (const char* plan : {"ARTmissing", "ARTdir", "ARTbroken", "ARTpartial", "ARTlatin1"}) {
    EXPECT_EQ(call("get_face_from_cache", fmt::format(R"({{"planId":"{}"}})", plan)), Reply("null"))
        << plan;
  }
  // A cache miss of any of these kinds is silent; callers see only null and the log stays empty.
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(FaceStoreTest, RecordsThatDoNotDecodeAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    std::string extra;
    std::string reason;
  };
  // A fraction and a null are of the wrong type, while -1 is an integer outside the range of u64,
  // hence the different wording.
  for (const auto& [extra, reason] : std::initializer_list<Case>{
           {R"(,"timestamp":1.5)", "invalid type: floating point `1.5`, expected u64"},
           {R"(,"timestamp":-1)", "invalid value: integer `-1`, expected u64"},
           {R"(,"timestamp":null)", "invalid type: null, expected u64"},
       }) {
    EXPECT_EQ(
        call("save_favorite", metadata("ART1", "c", extra)),
        Reply(std::unexpected("invalid args `metadata` for command `save_favorite`: " + reason)));
  }
  EXPECT_EQ(
      call("save_favorite", R"({"metadata":{"plan_id":"ART1","author_name":"a","image_url":"u"}})"),
      Reply(std::unexpected(
          "invalid args `metadata` for command `save_favorite`: missing field `face_code`")));
  // The arguments are decoded before the command runs, so a refused save does not even leave an
  // empty folder behind.
  EXPECT_FALSE(fs::exists(data / "saved_faces"));
}

TEST_F(FaceStoreTest, FavoritesAreListedRemovedOneAtATimeAndMayRepeat) {
  const std::uint64_t before = now_seconds();
  // The timestamp of 1 sent along must not be used; the name checked below has to carry the time
  // of the save.
  Reply saved = call("save_favorite", metadata("ART-7", "same", R"(,"timestamp":1)"));
  ASSERT_TRUE(saved.has_value()) << saved.error();
  auto files = entries(data / "saved_faces");
  ASSERT_EQ(files.size(), 1u);
  const std::string name = files[0];
  ASSERT_TRUE(name.starts_with("ART_7_") && name.ends_with(".json")) << name;
  // The name is "ART_7_", the seconds and ".json". Skipping 6 characters and dropping 11 in all
  // leaves the digits: a name of 21 characters gives a stamp of 10.
  const std::uint64_t stamp = std::stoull(name.substr(6, name.size() - 11));
  EXPECT_GE(stamp, before);
  EXPECT_EQ(*saved, Json("Saved favorite to " + (data / "saved_faces" / name).string()).dump());

  // The same plan saved again in another second is a second favorite.
  std::string again = testing::read_file(data / "saved_faces" / name);
  // Moving the stamp to 1600000000 in both the text and the file name stands in for a save made at
  // another time, without having to wait.
  again.replace(again.find(std::to_string(stamp)), std::to_string(stamp).size(), "1600000000");
  testing::write_file(data / "saved_faces" / "ART_7_1600000000.json", again);
  ASSERT_TRUE(call("save_favorite", metadata("ART8", "other")).has_value());

  Json all = result(call("get_all_favorites", "{}"));
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(
      std::count_if(all.begin(), all.end(), [](const Json& r) { return r["face_code"] == "same"; }),
      2);

  // Two records now share this face code. Each call removes just one of them, so the list goes
  // from three to two and then to one, and a third call finds nothing and fails.
  EXPECT_EQ(call("remove_favorite", R"({"faceCode":"same"})"), Reply(R"("Removed successfully")"));
  all = result(call("get_all_favorites", "{}"));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(entries(data / "saved_faces").size(), 2u);
  EXPECT_EQ(call("remove_favorite", R"({"faceCode":"same"})"), Reply(R"("Removed successfully")"));
  EXPECT_EQ(result(call("get_all_favorites", "{}")).size(), 1u);

  testing::LogCapture capture;
  EXPECT_EQ(
      call("remove_favorite", R"({"faceCode":"same"})"),
      Reply(std::unexpected("General application error: Face code not found in offline storage")));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "[Zyphor_lib::modules::cache][WARN] Face code not found in saved_faces: same"});
}

TEST_F(FaceStoreTest, SavesWithinOneSecondEachKeepAFileOfTheirOwn) {
  // Five saves of one plan take well under a second: at least two share a second.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(call("save_favorite", metadata("ART-7", "code-" + std::to_string(i))).has_value());
  }
  const auto files = entries(data / "saved_faces");
  ASSERT_EQ(files.size(), 5u);
  // The ending can only be the suffix for a taken name: a first file ends in its stamp of many
  // digits, as in ART_7_1700000000.json, and the next one in that second in _2.json.
  EXPECT_TRUE(std::ranges::any_of(files, [](const std::string& name) {
    return name.ends_with("_2.json");
  })) << "no two saves shared a second";
  EXPECT_EQ(result(call("get_all_favorites", "{}")).size(), 5u);
}

TEST_F(FaceStoreTest, PlanIdsTooLongForAFileNameAreSavedCachedAndFoundAgain) {
  turn_offline_saving_on();
  // With ".json" this ID would need 258 bytes, more than the 255 that common file systems allow
  // for a name. The stem is cut to 200 bytes, which leaves room for the stamp and suffix of a
  // favorite.
  const std::string plan_id(253, 'P');
  // Two favorites of one long ID must stay apart although they share the same shortened stem.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(call("save_favorite", metadata(plan_id, "code-" + std::to_string(i))).has_value());
  }
  ASSERT_TRUE(call("save_face_to_cache", metadata(plan_id, "cached")).has_value());
  EXPECT_EQ(result(call("get_all_favorites", "{}")).size(), 2u);
  // Reading shortens the ID in the same way as saving did; otherwise the record could not be found
  // again.
  EXPECT_EQ(result(call("get_face_from_cache", Json{{"planId", plan_id}}.dump())).at("face_code"),
            "cached");
  for (const auto& folder : {"saved_faces", "face_cache"}) {
    for (const auto& name : entries(data / folder)) EXPECT_LE(name.size(), 255u) << name;
  }
}

TEST_F(FaceStoreTest, TheRemotePictureAddressIsKeptWhenGivenAndAbsentOtherwise) {
  ASSERT_TRUE(
      call("save_favorite",
           metadata("ART1", "with", R"(,"remote_image_url":"https://pictures.example/1.jpg")"))
          .has_value());
  ASSERT_TRUE(call("save_favorite", metadata("ART2", "without")).has_value());
  // A record written by an earlier version, and one by a later version with a key this one does
  // not know.
  testing::write_file(
      data / "saved_faces" / "ART3_1.json",
      R"({"plan_id":"ART3","author_name":"Old","face_code":"old","image_url":"asset://localhost/x"})");
  testing::write_file(
      data / "saved_faces" / "ART4_1.json",
      R"({"plan_id":"ART4","author_name":"New","face_code":"new","image_url":"","remote_image_url":"https://p/4.jpg","shelf":3})");

  // Indexed by face code, so that the checks do not depend on the order of the listing.
  std::map<std::string, Json> by_code;
  for (const auto& record : result(call("get_all_favorites", "{}"))) {
    by_code[record["face_code"]] = record;
  }
  // All four are read: a record may lack the address and the timestamp, and an unknown key such as
  // "shelf" does not make it unreadable.
  ASSERT_EQ(by_code.size(), 4u);
  EXPECT_EQ(by_code["with"]["remote_image_url"], "https://pictures.example/1.jpg");
  EXPECT_FALSE(by_code["without"].contains("remote_image_url"));
  EXPECT_FALSE(by_code["old"].contains("remote_image_url"));
  EXPECT_EQ(by_code["new"]["remote_image_url"], "https://p/4.jpg");

  // A record without the address is written exactly as before the key existed.
  for (const auto& name : entries(data / "saved_faces")) {
    const std::string text = testing::read_file(data / "saved_faces" / name);
    if (text.find("\"without\"") != std::string::npos) {
      EXPECT_EQ(text.find("remote_image_url"), std::string::npos) << text;
    }
    if (text.find("\"with\"") != std::string::npos) {
      // The address belongs between image_url and timestamp, so the three lines are searched for
      // as one piece.
      EXPECT_NE(text.find("  \"image_url\": \"https://img/1.jpg\",\n"
                          "  \"remote_image_url\": \"https://pictures.example/1.jpg\",\n"
                          "  \"timestamp\": "),
                std::string::npos)
          << text;
    }
  }
}

TEST_F(FaceStoreTest, WithoutAFavoritesFolderTheListIsEmptyAndRemovalFails) {
  // Listing treats a missing folder as an empty list, while removal fails with a message of its
  // own, different from the one for an unknown face code.
  EXPECT_EQ(call("get_all_favorites", "{}"), Reply("[]"));
  testing::LogCapture capture;
  EXPECT_EQ(call("remove_favorite", R"({"faceCode":"x"})"),
            Reply(std::unexpected("General application error: No saved faces exist")));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "[Zyphor_lib::modules::cache][WARN] No saved faces directory exists at " +
                (data / "saved_faces").string()});
  // Neither command may create the folder as a side effect.
  EXPECT_FALSE(fs::exists(data / "saved_faces"));

  fs::create_directories(data / "saved_faces");
  EXPECT_EQ(call("get_all_favorites", "{}"), Reply("[]"));
}

TEST_F(FaceStoreTest, ForeignAndBrokenFilesAreSkippedByListingAndRemoval) {
  const fs::path folder = data / "saved_faces";
  // A folder whose name ends in .json looks like a record but is not one, and the valid record
  // inside it must not be found either.
  fs::create_directories(folder / "sub.json");
  testing::write_file(folder / "sub.json" / "inner.json",
                      R"({"plan_id":"in","author_name":"a","face_code":"inner","image_url":"u"})");
  testing::write_file(folder / "broken.json", "{\"plan_id\": ");
  // This one is valid in spite of its .txt ending: files are judged by what they hold, so it is
  // listed and can be removed. Having no timestamp, it is listed with 0.
  testing::write_file(
      folder / "notes.txt",
      R"({"plan_id":"ART3","author_name":"a","face_code":"no-stamp","image_url":"u"})");
  testing::write_file(
      folder / "latin1.json",
      "{\"plan_id\":\"\xe9\",\"author_name\":\"a\",\"face_code\":\"l\",\"image_url\":\"u\"}");
  testing::write_file(dir / "outside.json",
                      R"({"plan_id":"o","author_name":"a","face_code":"linked","image_url":"u"})");
  fs::create_symlink(dir / "outside.json", folder / "link.json");

  EXPECT_EQ(
      call("get_all_favorites", "{}"),
      Reply(
          R"([{"plan_id":"ART3","author_name":"a","face_code":"no-stamp","image_url":"u","timestamp":0}])"));
  // Removal skips the same entries as the listing, so codes found only in a nested folder, behind
  // a link or in text that is not UTF-8 count as not found.
  for (const char* code : {"inner", "linked", "l"}) {
    EXPECT_EQ(
        call("remove_favorite", fmt::format(R"({{"faceCode":"{}"}})", code)),
        Reply(std::unexpected("General application error: Face code not found in offline storage")))
        << code;
  }
  EXPECT_EQ(call("remove_favorite", R"({"faceCode":"no-stamp"})"),
            Reply(R"("Removed successfully")"));
  // Only the matching file is gone; everything that could not be read stays in place, including
  // the link and the file it points to.
  EXPECT_EQ(entries(folder),
            (std::vector<std::string>{"broken.json", "latin1.json", "link.json", "sub.json"}));
  EXPECT_TRUE(fs::exists(dir / "outside.json"));
}

TEST_F(FaceStoreTest, AFolderThatCannotBeCreatedOrAFileThatCannotBeWrittenIsAnIoError) {
  turn_offline_saving_on();
  // A plain file holds the folder's name, so the folder cannot be created and the save stops
  // before it reaches the record.
  testing::write_file(data / "face_cache", "a file where the folder belongs");
  testing::LogCapture capture;
  Reply reply = call("save_face_to_cache", metadata("ART1", "c"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().starts_with("IO error: ")) << reply.error();
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_TRUE(capture.lines()[0].starts_with(
      "[Zyphor_lib::modules::cache][ERROR] Failed to create face_cache directory: "))
      << capture.lines()[0];

  fs::remove(data / "face_cache");
  // Now the folder is fine but another folder takes the record's own name, so the error comes from
  // the write and the log names the full path.
  fs::create_directories(data / "face_cache" / "ART1.json");
  reply = call("save_face_to_cache", metadata("ART1", "c"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().starts_with("IO error: ")) << reply.error();
  // The capture runs through all three failures, so from here on only the latest line is looked
  // at.
  EXPECT_TRUE(capture.lines().back().starts_with(
      "[Zyphor_lib::modules::cache][ERROR] Failed to write face cache to " +
      (data / "face_cache" / "ART1.json").string() + ": "))
      << capture.lines().back();

  testing::write_file(data / "saved_faces", "a file where the folder belongs");
  reply = call("save_favorite", metadata("ART1", "c"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_TRUE(reply.error().starts_with("IO error: ")) << reply.error();
  EXPECT_TRUE(capture.lines().back().starts_with(
      "[Zyphor_lib::modules::cache][ERROR] Failed to create saved_faces directory " +
      (data / "saved_faces").string() + ": "))
      << capture.lines().back();
}

TEST_F(FaceStoreTest, UnserializableRecordsAreAJsonError) {
  turn_offline_saving_on();
  testing::LogCapture capture;
  // The functions are called directly because such bytes cannot arrive through the dispatcher:
  // arguments are parsed JSON, and the parser rejects text that is not UTF-8.
  auto cached = modules::cache::save_face_to_cache(
      app.paths, FaceMetadata{.plan_id = "ART1", .author_name = "\xff"});
  ASSERT_FALSE(cached.has_value());
  EXPECT_EQ(cached.error().kind, ErrorKind::JsonSerialization);
  auto favorite = modules::cache::save_favorite(
      app.paths, FaceMetadata{.plan_id = "ART1", .face_code = "\xfe"});
  ASSERT_FALSE(favorite.has_value());
  EXPECT_EQ(favorite.error().kind, ErrorKind::JsonSerialization);
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_TRUE(capture.lines()[0].starts_with(
      "[Zyphor_lib::modules::cache][ERROR] Failed to serialize face cache metadata: "));
  EXPECT_TRUE(capture.lines()[1].starts_with(
      "[Zyphor_lib::modules::cache][ERROR] Failed to serialize face metadata: "));
  // Both folders exist by now, since listing a missing one would throw, but no empty or partial
  // file was left in them.
  EXPECT_TRUE(entries(data / "face_cache").empty());
  EXPECT_TRUE(entries(data / "saved_faces").empty());
}

// Paths resolved from an environment without a usable home folder.
struct NoHome {
  // An optional keeps a variable that was unset apart from one that was set to an empty text. The
  // values are copied because setenv may invalidate what getenv returned.
  std::optional<std::string> home, data;
  NoHome() {
    if (const char* v = std::getenv("HOME")) home = v;
    if (const char* v = std::getenv("XDG_DATA_HOME")) data = v;
    ::setenv("HOME", "relative/home", 1);
    ::unsetenv("XDG_DATA_HOME");
  }
  // The environment belongs to the whole process, so each variable is put back, or unset again if
  // it was not there before; later tests would otherwise resolve the wrong folders.
  ~NoHome() {
    home ? ::setenv("HOME", home->c_str(), 1) : ::unsetenv("HOME");
    data ? ::setenv("XDG_DATA_HOME", data->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
  }
};

TEST(FaceStoreWithoutDataDirTest, EveryCommandReportsTheHostsReason) {
  App app;
  {
    // The changed environment is needed only while the paths are resolved. They keep the failure,
    // so it is still there after the block has restored the variables.
    NoHome no_home;
    app.paths = Paths::from_environment();
  }
  ASSERT_FALSE(app.paths.app_data_dir().has_value());
  const std::string reason = app.paths.app_data_dir().error();
  testing::LogCapture capture;
  EXPECT_EQ(modules::cache::get_face_from_cache(app.paths, "ART1"),
            std::unexpected(AppError::general(reason)));
  // An empty record will do, because the missing folder is reported before the record is looked
  // at.
  EXPECT_EQ(modules::cache::save_favorite(app.paths, {}),
            std::unexpected(AppError::general(reason)));
  EXPECT_EQ(modules::cache::get_all_favorites(app.paths),
            std::unexpected(AppError::general(reason)));
  EXPECT_EQ(modules::cache::remove_favorite(app.paths, "x"),
            std::unexpected(AppError::general(reason)));
  // Four calls, four identical lines: each command logs the reason once for itself.
  EXPECT_EQ(
      capture.lines(),
      std::vector<std::string>(
          4, "[Zyphor_lib::modules::cache][ERROR] Failed to get app local data dir: " + reason));
}

// The listing a stretch at a time, over the folder as the player may leave
// it: every state answers the same count of record files, and the stretches
// together hold exactly the readable records, each once.
TEST_F(FaceStoreTest, TheListingComesInStretchesWithTheCountOfTheWholeFolder) {
  // The code appears in both the plan ID and the face code; {0} refers to the same argument each
  // time, and doubled braces stand for single ones.
  const auto record = [](std::string_view code) {
    return fmt::format(
        R"({{"plan_id":"ART{0}","author_name":"Ann","face_code":"{0}","image_url":""}})", code);
  };
  // The total counts record files, readable or not, while codes lists only the records that can be
  // read. A corrupt file among three therefore gives a total of 3 with two codes.
  struct Case {
    const char* state;
    std::function<void(const fs::path&)> change;
    std::uint64_t total;
    std::vector<std::string> codes;
  };
  const std::vector<Case> cases{
      {"as saved", [](const fs::path&) {}, 3, {"a", "b", "c"}},
      {"a record added by hand",
       [&](const fs::path& folder) { testing::write_file(folder / "ARTd_9.json", record("d")); },
       4,
       {"a", "b", "c", "d"}},
      {"a record removed by hand",
       [](const fs::path& folder) { fs::remove(folder / "ARTb_2.json"); },
       2,
       {"a", "c"}},
      {"a corrupt record",
       [](const fs::path& folder) { testing::write_file(folder / "ARTb_2.json", "{\"plan_id\":"); },
       3,
       {"a", "c"}},
      {"an oversized record",
       [](const fs::path& folder) {
         // One byte above the limit: the file still counts toward the total, but its record is
         // left out.
         testing::write_file(folder / "ARTb_2.json",
                             std::string(modules::cache::kMaxRecordBytes + 1, ' '));
       },
       3,
       {"a", "c"}},
      {"a link and a folder among the records",
       [](const fs::path& folder) {
         // Links and folders do not count as record files, so unlike a corrupt file they leave the
         // total at 3.
         fs::create_symlink(folder / "ARTa_1.json", folder / "ARTe_5.json");
         fs::create_directory(folder / "ARTf_6.json");
       },
       3,
       {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    const fs::path folder = data / "saved_faces";
    // Every case starts from the same three records, so the changes of one do not carry over into
    // the next. They are written as c, a, b, while the listing must come out in name order.
    fs::remove_all(folder);
    fs::create_directories(folder);
    testing::write_file(folder / "ARTc_3.json", record("c"));
    testing::write_file(folder / "ARTa_1.json", record("a"));
    testing::write_file(folder / "ARTb_2.json", record("b"));
    c.change(folder);

    std::vector<std::string> codes;
    // The loop runs past the end on purpose. With a total of 3 the stretches start at 0, 2 and 4,
    // and the last one must be empty yet still report 3.
    for (std::uint64_t start = 0; start < c.total + 2; start += 2) {
      Json page = result(call("list_favorites", Json{{"start", start}, {"count", 2}}.dump()));
      EXPECT_EQ(page["total"], c.total);
      EXPECT_LE(page["records"].size(), 2u);
      for (const auto& r : page["records"]) codes.push_back(r["face_code"]);
    }
    EXPECT_EQ(codes, c.codes);
  }
}

// Stretches of every length, from anywhere, put together are the whole
// listing in name order, whatever order the folder keeps its entries in.
TEST_F(FaceStoreTest, StretchesOfAnyLengthJoinIntoTheListingInNameOrder) {
  const fs::path folder = data / "saved_faces";
  fs::create_directories(folder);
  std::vector<std::string> codes;
  // 17 and 40 share no factor, so the 40 products give 40 different codes. Two digits with a
  // leading zero make name order and number order the same.
  for (int i = 0; i < 40; ++i) {
    // Written out of order: 0, 17, 34, 11, ...
    const auto code = fmt::format("{:02}", (i * 17) % 40);
    testing::write_file(folder / fmt::format("ART{}_1.json", code),
                        fmt::format(R"({{"plan_id":"ART{0}","author_name":"","face_code":"{0}",)"
                                    R"("image_url":""}})",
                                    code));
    codes.push_back(code);
  }
  std::ranges::sort(codes);
  // The lengths include uneven ends: with 7 the last stretch starts at 35 and finds only 5
  // records, with 39 the second holds just one, and 41 asks for more than there are.
  for (std::uint64_t length : {1, 3, 7, 39, 40, 41}) {
    SCOPED_TRACE(length);
    std::vector<std::string> listed;
    for (std::uint64_t start = 0; start < 40; start += length) {
      Json page = result(call("list_favorites", Json{{"start", start}, {"count", length}}.dump()));
      for (const auto& r : page["records"]) listed.push_back(r["face_code"]);
    }
    EXPECT_EQ(listed, codes);
  }
}

TEST_F(FaceStoreTest, AStretchIsBoundedAndAFolderNotYetMadeListsNothing) {
  // A folder that does not exist gives a total of 0 and an empty list, not an error.
  EXPECT_EQ(result(call("list_favorites", R"({"start":0,"count":10})")),
            Json::parse(R"({"total":0,"records":[]})"));
  const fs::path folder = data / "saved_faces";
  fs::create_directories(folder);
  // One more file than a single call may return, so the limit on the records and the total must
  // differ by one.
  const auto over = modules::cache::kMostFavoritesPerPage + 1;
  for (std::uint64_t i = 0; i < over; ++i) {
    testing::write_file(folder / fmt::format("ART{}_{}.json", i, i),
                        R"({"plan_id":"A","author_name":"","face_code":"x","image_url":""})");
  }
  // Asking for more than the limit is not refused; the answer is cut to the limit, and the total
  // tells the caller that more remain.
  Json page = result(call("list_favorites", Json{{"start", 0}, {"count", over}}.dump()));
  EXPECT_EQ(page["total"], over);
  EXPECT_EQ(page["records"].size(), modules::cache::kMostFavoritesPerPage);
  // Positions count from 0, so this start lies just past the last file: the records are empty, but
  // the total is still reported.
  page = result(call("list_favorites", Json{{"start", over}, {"count", 1}}.dump()));
  EXPECT_EQ(page["total"], over);
  EXPECT_TRUE(page["records"].empty());
}

}  // namespace
}  // namespace zyphor
