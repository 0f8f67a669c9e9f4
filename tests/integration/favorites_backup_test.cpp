// Backups of the favorites through the commands, with real files: a backup
// taken and brought back gives the same records, and a file that is not a
// backup this version can take writes nothing.
#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "integration/picture_server.hpp"
#include "modules/backup.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;
using modules::cache::FaceMetadata;

// Exports and imports favorites through the program's own command table, on real files in a
// temporary folder made for each test. `save` and `stored` go straight to the store, `call` goes
// through the dispatcher and `files` looks at the folder itself, so a test can compare what a
// command answers, what the store reads back and what lies on the disk. The refusal tests list the
// file names before and after the command: equal lists mean that nothing was added or removed.
struct FavoritesBackupTest : ::testing::Test {
  // Declared before `program`, whose paths lie under it, so the folder exists first and is removed
  // after the program is gone.
  testing::TempDir dir;
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  App& app = program.app();
  // Spelled out here so that tests can look at the store's folder, or plant files in it, without
  // going through the store. It need not exist yet.
  fs::path favorites = *app.paths.app_data_dir() / "saved_faces";
  fs::path backup = dir / "Vexra-favorites-2026-12-15.json";

  Reply call(std::string_view command, const fs::path& path) {
    return program.dispatcher().call(command, Json{{"path", path.string()}});
  }
  // The assertion leaves this helper, not the test that called it: a failed save is recorded and
  // the test goes on with fewer records.
  void save(std::string plan, std::string code) {
    ASSERT_TRUE(modules::cache::save_favorite(
        app.paths, {.plan_id = std::move(plan),
                    .author_name = "Lin",
                    .face_code = std::move(code),
                    .image_url = "https://pictures.example/" + code + ".jpg"}));
  }
  // Sorted by face code, because the store's own order is not what the tests are about.
  // Comparisons and indexes such as `records[1]` rest on this order.
  std::vector<FaceMetadata> stored() {
    auto records = modules::cache::get_all_favorites(app.paths).value();
    std::ranges::sort(records, {}, &FaceMetadata::face_code);
    return records;
  }
  std::vector<std::string> files() {
    std::vector<std::string> names;
    // Iterating over a folder that does not exist would throw. An empty list lets a test show that
    // a refused import stored nothing.
    if (!fs::exists(favorites)) return names;
    for (const auto& entry : fs::directory_iterator(favorites)) {
      names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
  }
};

// The round trip: three records go out, the store's folder is deleted and the backup alone has to
// rebuild it. A second import then finds the same face codes and must leave the records as they
// are.
TEST_F(FavoritesBackupTest, ABackupBroughtBackGivesTheSameRecordsUnderTheStoresNames) {
  save("ART1", "CODE-A");
  save("ART2", "CODE-B");
  save("ART3", "CODE-C");
  const auto before = stored();
  const auto names_before = files();
  ASSERT_EQ(before.size(), 3u);

  EXPECT_EQ(call("export_favorites", backup), Reply("3"));
  const auto document = Json::parse(testing::read_file(backup));
  EXPECT_EQ(document.at("format"), "vexra-favorites");
  EXPECT_EQ(document.at("version"), 1);
  EXPECT_EQ(document.at("favorites").size(), 3u);
  EXPECT_EQ(document.at("favorites")[0].size(), 5u);  // the record's five fields, no picture

  // The whole folder goes, so the import has to create it again and cannot take a record for one
  // already saved.
  fs::remove_all(favorites);
  EXPECT_EQ(call("import_favorites", backup), Reply(R"({"imported":3,"already_saved":0})"));
  EXPECT_EQ(stored(), before);  // timestamps included
  // File names are built from the plan ID and the timestamp, so equal names show that the import
  // did not stamp the records with the time of the import.
  EXPECT_EQ(files(), names_before);

  // Everything is already there the second time.
  EXPECT_EQ(call("import_favorites", backup), Reply(R"({"imported":0,"already_saved":3})"));
  EXPECT_EQ(stored(), before);
}

// A favorite saved from a cached picture carries an address that means something in one home only.
// The test follows it through export, a cleared cache and a second home, and expects the remote
// address to survive.
TEST_F(FavoritesBackupTest, PicturesComeBackInAnotherHomeAfterTheFirstHomesCacheWasCleared) {
  testing::PictureServer pictures;
  pictures.serve("/face.png", testing::png_picture("the face picture"));
  const std::string remote = pictures.url("/face.png");
  program.app().services = pictures.as_services();
  auto& dispatcher = program.dispatcher();

  // The first home shows the face from its cache and keeps it as a favorite
  // with the local copy's address, as the Community Faces page does.
  Reply local = dispatcher.call("download_and_cache_image", Json{{"url", remote}});
  ASSERT_TRUE(local.has_value()) << local.error();
  // The command answers with a JSON string, so it is parsed to get the bare path before the
  // address is put together.
  const std::string local_url = "asset://localhost/" + Json::parse(*local).get<std::string>();
  ASSERT_TRUE(dispatcher.call("save_favorite", Json{{"metadata",
                                                     {{"plan_id", "ART1"},
                                                      {"author_name", "Lin"},
                                                      {"face_code", "CODE-A"},
                                                      {"image_url", local_url},
                                                      {"remote_image_url", remote}}}}));
  ASSERT_EQ(call("export_favorites", backup), Reply("1"));
  const Json exported = Json::parse(testing::read_file(backup)).at("favorites").at(0);
  // The record was saved with the local copy's address here. The export must put the remote one in
  // its place, since the other home has no such file.
  EXPECT_EQ(exported.at("image_url"), remote);
  EXPECT_EQ(exported.at("remote_image_url"), remote);
  ASSERT_EQ(dispatcher.call("clear_image_cache", Json::object()),
            Reply(R"({"files":1,"bytes":49})"));

  // The second home shares nothing with the first but the backup file and the picture server, so
  // what it knows about the picture came through the backup.
  testing::TempDir other_home;
  startup::Program other{App{.paths = Paths::under(other_home.path())}, {}};
  other.app().services = pictures.as_services();
  ASSERT_EQ(other.dispatcher().call("import_favorites", Json{{"path", backup.string()}}),
            Reply(R"({"imported":1,"already_saved":0})"));
  const auto imported = modules::cache::get_all_favorites(other.app().paths).value();
  ASSERT_EQ(imported.size(), 1u);
  EXPECT_EQ(imported[0].remote_image_url, remote);

  // Both homes fetch the picture into their caches again from the address
  // the favorite kept.
  for (startup::Program* home : {&program, &other}) {
    Reply again = home->dispatcher().call("download_and_cache_image",
                                          Json{{"url", imported[0].remote_image_url}});
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(testing::read_file(Json::parse(*again).get<std::string>()),
              testing::png_picture("the face picture"));
  }
  // One request for the first download and one from each home afterwards. A count of two would
  // mean that a home answered without fetching the picture again.
  EXPECT_EQ(pictures.requests().size(), 3u);
}

// Duplicates are told by face code alone: the file's CODE-A differs from the saved one in author,
// yet counts as already saved.
TEST_F(FavoritesBackupTest, SkipsFaceCodesAlreadySavedAndRepeatsWithinTheFile) {
  save("ART1", "CODE-A");
  testing::write_file(backup, R"({"format":"vexra-favorites","version":1,"favorites":[
    {"plan_id":"ART1","author_name":"x","face_code":"CODE-A","image_url":"","timestamp":5},
    {"plan_id":"ART9","author_name":"y","face_code":"CODE-Z","image_url":"","timestamp":7},
    {"plan_id":"ART9","author_name":"y","face_code":"CODE-Z","image_url":"","timestamp":7},
    {"plan_id":"ART9","author_name":"z","face_code":"CODE-Y","image_url":"","timestamp":7}]})");
  // Four records in the file: CODE-A is in the store and the second CODE-Z repeats the first,
  // which makes two already saved. CODE-Z and CODE-Y are new, which makes two imported.
  EXPECT_EQ(call("import_favorites", backup), Reply(R"({"imported":2,"already_saved":2})"));
  // The same plan and second twice: neither file is written over.
  EXPECT_EQ(files().size(), 3u);
  EXPECT_TRUE(fs::exists(favorites / "ART9_7.json"));
  EXPECT_TRUE(fs::exists(favorites / "ART9_7_2.json"));
}

// With 253 letters, "_6" and ".json" the usual name would have 260 bytes, more than the 255 that
// common Linux file systems allow. The record must still be kept, and must not take its neighbours
// down with it.
TEST_F(FavoritesBackupTest, APlanIdTooLongForAFileNameIsImportedWithTheRest) {
  const std::string long_id(253, 'L');
  testing::write_file(backup,
                      R"({"format":"vexra-favorites","version":1,"favorites":[
    {"plan_id":"ART1","author_name":"x","face_code":"CODE-A","image_url":"","timestamp":5},
    {"plan_id":")" + long_id +
                          R"(","author_name":"y","face_code":"CODE-B","image_url":"","timestamp":6},
    {"plan_id":"ART3","author_name":"z","face_code":"CODE-C","image_url":"","timestamp":7}]})");
  EXPECT_EQ(call("import_favorites", backup), Reply(R"({"imported":3,"already_saved":0})"));
  const auto records = stored();
  ASSERT_EQ(records.size(), 3u);
  // Index 1 is CODE-B in the sorted list. The ID comes back whole from the record, although the
  // file name has no room for it.
  EXPECT_EQ(records[1].plan_id, long_id);
  // Ordinary IDs keep their names.
  EXPECT_TRUE(fs::exists(favorites / "ART1_5.json"));
  EXPECT_TRUE(fs::exists(favorites / "ART3_7.json"));
}

// A restore is all or nothing. The first record is fine and comes before the bad ones, so writing
// records as they are checked would leave ART1 behind.
TEST_F(FavoritesBackupTest, ARestoreThatCannotKeepOneRecordWritesNone) {
  save("ART0", "CODE-0");
  const auto names = files();
  // The store is called directly, with bytes that cannot occur in UTF-8 and so cannot be written
  // as JSON text.
  auto restored = modules::cache::restore_favorites(
      app.paths, {{.plan_id = "ART1", .face_code = "CODE-A", .timestamp = 5},
                  {.plan_id = "ART2", .face_code = "CODE-\xff", .timestamp = 6},
                  {.plan_id = "ART3", .author_name = "\xfe", .face_code = "CODE-C"}});
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().kind, ErrorKind::JsonSerialization);
  // The third record is bad as well, but the answer names the first one that failed, counted from
  // 1.
  EXPECT_TRUE(restored.error().detail.starts_with("favorite 2 of 3: ")) << restored.error().detail;
  EXPECT_EQ(files(), names);
}

TEST_F(FavoritesBackupTest, ManyRecordsOfOnePlanAndSecondTakeTheNextFreeNames) {
  // Names already taken, with a gap: the batch fills the gap and carries on.
  fs::create_directories(favorites);
  // The content is no record, but the name is taken all the same. With ART9_7 and ART9_7_3 in
  // place, the first free name is ART9_7_2.
  testing::write_file(favorites / "ART9_7.json", "not a record");
  testing::write_file(favorites / "ART9_7_3.json", "not a record");
  std::vector<FaceMetadata> records;
  for (int i = 0; i < 4; ++i) {
    records.push_back(
        {.plan_id = "ART9", .face_code = "CODE-" + std::to_string(i), .timestamp = 7});
  }
  // Another plan in the same second: numbering belongs to one plan and second, so this record gets
  // its plain name.
  records.push_back({.plan_id = "ART8", .face_code = "CODE-X", .timestamp = 7});
  ASSERT_TRUE(modules::cache::restore_favorites(app.paths, records));
  // The four ART9 records take 2, step over the occupied 3, and go on with 4, 5 and 6.
  EXPECT_EQ(files(), (std::vector<std::string>{"ART8_7.json", "ART9_7.json", "ART9_7_2.json",
                                               "ART9_7_3.json", "ART9_7_4.json", "ART9_7_5.json",
                                               "ART9_7_6.json"}));
  EXPECT_EQ(testing::read_file(favorites / "ART9_7_3.json"), "not a record");
  // Seven files but five records: the two planted files are passed over when the store is read.
  EXPECT_EQ(stored().size(), 5u);
}

// The table runs from text that is no JSON, through a wrong header, to a single bad record in a
// good list. The store holds one favorite beforehand, which must also be left alone.
TEST_F(FavoritesBackupTest, RefusesWhatIsNotABackupItCanTakeAndWritesNothing) {
  save("ART1", "CODE-A");
  const auto names = files();
  // A good record placed before the broken one in two of the rows. If the import wrote while it
  // was still reading, this one would show up in the folder.
  const std::string record =
      R"({"plan_id":"ART2","author_name":"y","face_code":"CODE-B","image_url":"","timestamp":1})";
  const std::pair<std::string, std::string> cases[] = {
      {"not JSON at all", "General application error: This file is not a favorites backup: "},
      {R"({"format":"something-else","version":1,"favorites":[]})",
       "General application error: This file is not a favorites backup"},
      {R"([1,2,3])", "General application error: This file is not a favorites backup"},
      {R"({"format":"vexra-favorites","version":2,"favorites":[]})",
       "General application error: This backup was made by a newer version of Vexra Toolkit "
       "(format version 2); update the program to import it"},
      {R"({"format":"vexra-favorites","version":"1","favorites":[]})",
       "General application error: This file is not a favorites backup: its format version is "
       "not a positive whole number"},
      {R"({"format":"vexra-favorites","version":1,"favorites":{}})",
       "General application error: This file is not a favorites backup: it holds no list of "
       "favorites"},
      {R"({"format":"vexra-favorites","version":1,"favorites":[)" + record +
           R"(,{"plan_id":"ART3","author_name":"z","image_url":""}]})",
       "General application error: Favorite 2 in this backup cannot be read: missing field "
       "`face_code`"},
      {R"({"format":"vexra-favorites","version":1,"favorites":[)" + record +
           R"(,{"plan_id":"ART3","author_name":"z","face_code":"","image_url":""}]})",
       "General application error: Favorite 2 in this backup has no face code"},
      {std::string(100, '[') + std::string(100, ']'),
       "General application error: This file is not a favorites backup: it nests too deeply"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    testing::write_file(backup, text);
    auto reply = call("import_favorites", backup);
    ASSERT_FALSE(reply);
    // Compared by its beginning, since the JSON parser's own words may follow the sentence.
    EXPECT_TRUE(reply.error().starts_with(message)) << reply.error();
    EXPECT_EQ(files(), names);
  }
}

TEST_F(FavoritesBackupTest, RefusesAFolderAPipeOrAMissingFile) {
  const fs::path pipe = dir / "pipe.json";
  // Opening a pipe for reading waits until someone opens it for writing, and nobody does here. The
  // command has to look at the kind of file before it opens it.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  fs::create_directories(dir / "folder.json");
  for (const auto& [path, message] : std::vector<std::pair<fs::path, std::string>>{
           {pipe,
            "General application error: This file is not a favorites backup: it is not a file"},
           {dir / "folder.json",
            "General application error: This file is not a favorites backup: it is not a file"},
           {dir / "missing.json", "IO error: No such file or directory (os error 2)"},
       }) {
    EXPECT_EQ(call("import_favorites", path), Reply(std::unexpected(message))) << path;
  }
  // Holds whether the store's folder was left empty or was not created at all.
  EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace zyphor
