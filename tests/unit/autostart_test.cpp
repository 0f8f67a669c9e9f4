/*
 * Tests the start-at-login setting from the saved settings down to the desktop entry on disk. Each
 * save goes through the command dispatcher of a program rooted in a temporary folder, and the
 * resulting file is checked by reading it and by running desktop-file-validate. Further cases
 * cover the quoting of unusual program paths and a blocked folder.
 */
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "core/files.hpp"
#include "modules/autostart.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;

struct StartAtLoginTest : ::testing::Test {
  testing::TempDir dir;
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  bridge::Dispatcher& dispatcher = program.dispatcher();
  fs::path entry = dir.path() / "config" / "autostart" / "com.talwick.vexra_face_converter.desktop";

  // Sends a complete settings object in which only start_at_login varies, so differences between
  // two saves come from that switch alone.
  Reply save(bool start_at_login) {
    return dispatcher.call(
        "update_settings",
        Json::parse(
            std::string(R"({"settings":{"cache":{"clear_cache":false,"cache_size_limit_mb":500,)"
                        R"("offline_save_face_codes":false},"general":{"dense_mode":false,)"
                        R"("start_at_login":)") +
            (start_at_login ? "true" : "false") + "}}}"));
  }
};

testing::ProcessResult validate(const fs::path& file) {
  return testing::run_process({"/usr/bin/desktop-file-validate", file.string()});
}

TEST_F(StartAtLoginTest, WritesAValidEntryThatStartsThisProgramHiddenAndRemovesIt) {
  ASSERT_EQ(save(true), Reply("null"));
  const auto text = testing::read_file(entry);
  // Here the running program is the test binary itself, so the expected path is asked for, not
  // written out.
  const auto self = modules::autostart::running_program();
  EXPECT_NE(text.find("Exec=\"" + self.string() + "\" --hidden\n"), std::string::npos) << text;
  const auto checked = validate(entry);
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  // The validator can print remarks and still exit with 0, so its output has to be empty as well.
  EXPECT_EQ(checked.out + checked.err, "");

  // Saving again with the setting on keeps it; off removes it, twice over.
  ASSERT_EQ(save(true), Reply("null"));
  EXPECT_TRUE(fs::is_regular_file(entry));
  ASSERT_EQ(save(false), Reply("null"));
  EXPECT_FALSE(fs::exists(entry));
  ASSERT_EQ(save(false), Reply("null"));
}

TEST_F(StartAtLoginTest, QuotesAProgramPathOfAnyShape) {
  const fs::path odd = dir.path() / "Games & \"Tools\"" / "100% $HOME `x` back\\slash" / "zyphor";
  auto text = modules::autostart::entry_text(odd);
  ASSERT_TRUE(text) << text.error();
  const fs::path file = dir.path() / "odd.desktop";
  ASSERT_TRUE(files::write_whole_file(file, *text));
  const auto checked = validate(file);
  EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
  // Two layers of escaping add up. Quoting turns $ into \$ and the string format doubles that
  // backslash, giving \\$; one backslash becomes two, then four. A percent sign is doubled because
  // it would otherwise start a field code.
  EXPECT_NE(text->find(R"(100%% \\$HOME \\`x\\` back\\\\slash)"), std::string::npos) << *text;

  // A newline is refused with an error, not escaped.
  EXPECT_EQ(modules::autostart::entry_text("/opt/line\nbreak/zyphor").error(),
            "the program's path holds a control character");
}

TEST_F(StartAtLoginTest, AFileWhereTheFolderBelongsIsAnIoError) {
  fs::create_directories(dir.path() / "config");
  // A regular file takes the folder's name, so the entry cannot be written beneath it.
  ASSERT_TRUE(files::write_whole_file(dir.path() / "config" / "autostart", "not a folder"));
  EXPECT_TRUE(save(true).error().starts_with("IO error: ")) << save(true).error();
}

}  // namespace
}  // namespace zyphor
