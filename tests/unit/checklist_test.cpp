/*
 * Drives the two checklist preference commands through the dispatcher of a real program whose
 * paths lie under a temporary folder, then compares the replies, the file on disk and the captured
 * log lines. A save stores the document it is given and a load hands it back, so most tests save
 * or plant a file first and read afterwards. The failure tests put a file or folder of the wrong
 * kind in the way to provoke real system errors.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;

struct ChecklistTest : ::testing::Test {
  testing::TempDir dir;
  // The member order matters: the program is built from dir, and app, dispatcher and file are in
  // turn taken from the program.
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();
  fs::path file = *app.paths.app_data_dir() / "checklist_prefs.json";

  Reply load() { return dispatcher.call("get_checklist_prefs", Json::object()); }
  // The text is spliced in unquoted, so prefs must itself be valid JSON: "42" sends {"prefs":42},
  // and a string needs its own quotes.
  Reply save(const std::string& prefs) {
    return dispatcher.call("save_checklist_prefs", Json::parse(R"({"prefs":)" + prefs + "}"));
  }
};

TEST_F(ChecklistTest, FirstLoadAnswersTheDefaultDocumentAndCreatesOnlyTheFolder) {
  EXPECT_EQ(load(),
            Reply(R"({"completionCounts":{},"defaultPinsApplied":false,"hidden":{},"pinned":{}})"));
  // A load may create the folder but not the file, so a missing file keeps meaning that nothing
  // has been saved yet.
  EXPECT_TRUE(fs::is_directory(file.parent_path()));
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ChecklistTest, AnyDocumentIsStoredAndReturnedWithSortedKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"pinned":{"b":true,"a":true},"defaultPinsApplied":true})",
       R"({"defaultPinsApplied":true,"pinned":{"a":true,"b":true}})"},
      {"[1,2,3]", "[1,2,3]"},
      {"42", "42"},
      {R"("名字")", R"("名字")"},
  };
  for (const auto& [saved, loaded] : cases) {
    SCOPED_TRACE(saved);
    EXPECT_EQ(save(saved), Reply("null"));
    EXPECT_EQ(load(), Reply(loaded));
  }
}

TEST_F(ChecklistTest, TheFileIsPrettyPrintedWithTwoSpacesAndKeysInOrder) {
  ASSERT_EQ(save(R"({"b":{"y":1,"x":0},"a":true})"), Reply("null"));
  EXPECT_EQ(testing::read_file(file),
            "{\n  \"a\": true,\n  \"b\": {\n    \"x\": 0,\n    \"y\": 1\n  }\n}");
}

TEST_F(ChecklistTest, ABrokenFileFailsEveryLoadAndIsNeverOverwrittenByOne) {
  // The empty text counts as broken too; only a missing file yields the default document.
  for (const char* broken : {"", "{\"pinned\":", "not json"}) {
    SCOPED_TRACE(broken);
    testing::write_file(file, broken);
    testing::LogCapture capture;
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto reply = load();
      ASSERT_FALSE(reply);
      EXPECT_TRUE(reply.error().starts_with("JSON serialization error: ")) << reply.error();
    }
    // Each of the two loads logs once, and the capture is new for each broken text, so the count
    // starts from zero every time.
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_TRUE(capture.lines()[0].starts_with(
        "[Zyphor_lib::modules::checklist][ERROR] Failed to parse checklist prefs JSON: "));
    EXPECT_EQ(testing::read_file(file), broken);
  }
  // Only loading leaves a broken file alone; an explicit save replaces it, and loads work again.
  EXPECT_EQ(save("{}"), Reply("null"));
  EXPECT_EQ(load(), Reply("{}"));
}

TEST_F(ChecklistTest, AWriteFailureIsAnIoErrorAndLogged) {
  fs::create_directories(file);  // a folder where the file belongs
  testing::LogCapture capture;
  auto reply = save("{}");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "IO error: Is a directory (os error 21)");
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "[Zyphor_lib::modules::checklist][ERROR] Failed to write checklist prefs to " +
                file.string() + ": Is a directory (os error 21)"});
  // The same folder makes reading fail as well, so the load reports the error instead of falling
  // back to the defaults.
  auto read = load();
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), "IO error: Is a directory (os error 21)");
}

TEST(ChecklistPaths, AFolderThatCannotBeCreatedIsAnIoError) {
  testing::TempDir dir;
  // A plain file stands on the way to the data folder, so creating that folder fails with "Not a
  // directory".
  testing::write_file(dir / "data", "");
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();
  testing::LogCapture capture;
  auto reply = dispatcher.call("get_checklist_prefs", Json::object());
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), "IO error: Not a directory (os error 20)");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0],
            "[Zyphor_lib::modules::checklist][ERROR] Failed to create checklist directory " +
                app.paths.app_data_dir()->string() + ": Not a directory (os error 20)");
}

}  // namespace
}  // namespace zyphor
