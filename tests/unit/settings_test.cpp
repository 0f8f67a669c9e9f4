#include <sys/stat.h>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "modules/settings.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
using bridge::Reply;

constexpr const char* kDefaultsJson =
    R"({"cache":{"clear_cache":false,"cache_size_limit_mb":500,"offline_save_face_codes":false},"general":{"dense_mode":false,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false}})";
constexpr const char* kDefaultsToml =
    "[cache]\nclear_cache = false\ncache_size_limit_mb = 500\noffline_save_face_codes = false\n\n"
    "[general]\ndense_mode = false\ngraphics_acceleration = "
    "\"automatic\"\nkeep_running = false\nstart_at_login = "
    "false\n\n[notifications]\nminutes_before = 0\n"
    "muted_timers = []\n";
// A file written before there were reminders.
constexpr const char* kOlderToml =
    "[cache]\nclear_cache = true\ncache_size_limit_mb = 250\noffline_save_face_codes = false\n\n"
    "[general]\ndense_mode = true\n";

struct SettingsTest : ::testing::Test {
  testing::TempDir dir;
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();
  fs::path file = *app.paths.app_data_dir() / "config.toml";

  Reply get() { return dispatcher.call("get_settings", Json::object()); }
  Reply update(const std::string& settings) {
    return dispatcher.call("update_settings", Json::parse(R"({"settings":)" + settings + "}"));
  }
  Reply reminders() { return dispatcher.call("get_reminder_settings", Json::object()); }
  Reply update_reminders(const std::string& reminders) {
    return dispatcher.call("update_reminder_settings",
                           Json::parse(R"({"reminders":)" + reminders + "}"));
  }
};

TEST_F(SettingsTest, FirstReadWritesTheDefaultsFile) {
  EXPECT_EQ(get(), Reply(kDefaultsJson));
  EXPECT_EQ(testing::read_file(file), kDefaultsToml);
}

TEST_F(SettingsTest, AnUpdateIsReadBackExactly) {
  const std::string saved =
      R"({"cache":{"clear_cache":true,"cache_size_limit_mb":4294967295,"offline_save_face_codes":true},"general":{"dense_mode":true,"graphics_acceleration":"automatic","keep_running":true,"start_at_login":false}})";
  EXPECT_EQ(update(saved), Reply("null"));
  EXPECT_EQ(get(), Reply(saved));
  EXPECT_EQ(testing::read_file(file),
            "[cache]\nclear_cache = true\ncache_size_limit_mb = 4294967295\n"
            "offline_save_face_codes = true\n\n[general]\ndense_mode = true\ngraphics_acceleration "
            "= \"automatic\"\nkeep_running = true\nstart_at_login = false\n\n"
            "[notifications]\nminutes_before = 0\nmuted_timers = []\n");
}

TEST_F(SettingsTest, ABrokenFileReadsAsTheDefaultsWithOneWarningAndIsLeftAlone) {
  const std::pair<const char*, const char*> files[] = {
      {"no general table",
       "[cache]\nclear_cache = true\ncache_size_limit_mb = 9\noffline_save_face_codes = true\n"},
      {"negative size",
       "[cache]\nclear_cache = false\ncache_size_limit_mb = -1\n"
       "offline_save_face_codes = false\n[general]\ndense_mode = false\n"},
      {"size beyond u32",
       "[cache]\nclear_cache = false\ncache_size_limit_mb = 4294967296\n"
       "offline_save_face_codes = false\n[general]\ndense_mode = false\n"},
      {"wrong type",
       "[cache]\nclear_cache = \"no\"\ncache_size_limit_mb = 5\n"
       "offline_save_face_codes = false\n[general]\ndense_mode = false\n"},
      {"not TOML", "[cache\n"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    testing::write_file(file, text);
    testing::LogCapture capture;
    EXPECT_EQ(get(), Reply(kDefaultsJson));
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(
        "[Zyphor_lib::modules::settings][WARN] Failed to parse settings, using defaults: "))
        << lines[0];
    EXPECT_EQ(testing::read_file(file), text);
  }
}

TEST_F(SettingsTest, OtherKeyOrdersCommentsAndExtraKeysAreAcceptedAndExtrasDropOnUpdate) {
  testing::write_file(
      file,
      "# mine\n[general]\ntheme = \"dark\"\ndense_mode = true\n[cache]\n"
      "offline_save_face_codes = true\ncache_size_limit_mb = 750\nclear_cache = false\n");
  const std::string expected =
      R"({"cache":{"clear_cache":false,"cache_size_limit_mb":750,"offline_save_face_codes":true},"general":{"dense_mode":true,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false}})";
  EXPECT_EQ(get(), Reply(expected));
  EXPECT_EQ(update(expected), Reply("null"));
  EXPECT_EQ(testing::read_file(file).find("theme"), std::string::npos);
}

TEST_F(SettingsTest, AnUndecodableUpdateNeverReachesTheFile) {
  ASSERT_TRUE(get());
  const std::pair<const char*, const char*> cases[] = {
      {R"({"cache":{"clear_cache":false,"cache_size_limit_mb":1.5,"offline_save_face_codes":false},"general":{"dense_mode":false,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false}})",
       "invalid type: floating point `1.5`, expected u32"},
      {R"({"cache":{"clear_cache":false,"cache_size_limit_mb":"500","offline_save_face_codes":false},"general":{"dense_mode":false,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false}})",
       "invalid type: string \"500\", expected u32"},
      {R"({"cache":{"clear_cache":false,"cache_size_limit_mb":-1,"offline_save_face_codes":false},"general":{"dense_mode":false,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false}})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"cache":{"clear_cache":false,"cache_size_limit_mb":500,"offline_save_face_codes":false}})",
       "missing field `general`"},
      {R"({"cache":{"clear_cache":false,"offline_save_face_codes":false},"general":{"dense_mode":false,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false}})",
       "missing field `cache_size_limit_mb`"},
  };
  for (const auto& [settings, reason] : cases) {
    SCOPED_TRACE(settings);
    EXPECT_EQ(
        update(settings),
        Reply(std::unexpected(
            std::string("invalid args `settings` for command `update_settings`: ") + reason)));
    EXPECT_EQ(testing::read_file(file), kDefaultsToml);
  }
}

TEST_F(SettingsTest, GraphicsAccelerationIsAutomaticOrOff) {
  // A file from before the choice existed means automatic.
  testing::write_file(file, kOlderToml);
  EXPECT_EQ(modules::settings::peek_settings(app.paths).general.graphics_acceleration, "automatic");

  const std::string off =
      R"({"cache":{"clear_cache":false,"cache_size_limit_mb":500,"offline_save_face_codes":false},"general":{"dense_mode":false,"graphics_acceleration":"off","keep_running":false,"start_at_login":false}})";
  EXPECT_EQ(update(off), Reply("null"));
  EXPECT_EQ(get(), Reply(off));
  EXPECT_EQ(modules::settings::peek_settings(app.paths).general.graphics_acceleration, "off");
  const std::string kept = testing::read_file(file);
  EXPECT_NE(kept.find("graphics_acceleration = \"off\"\n"), std::string::npos);

  // Another word is refused and the file stays as it was.
  const std::string bad =
      R"({"cache":{"clear_cache":false,"cache_size_limit_mb":500,"offline_save_face_codes":false},"general":{"dense_mode":false,"graphics_acceleration":"fast"}})";
  EXPECT_EQ(
      update(bad),
      Reply(std::unexpected(std::string("General application error: general.graphics_acceleration "
                                        "must be \"automatic\" or \"off\", "
                                        "not \"fast\""))));
  EXPECT_EQ(testing::read_file(file), kept);

  // A hand-edited file with another word reads as the defaults.
  testing::write_file(
      file, std::string(kDefaultsToml)
                .replace(std::string(kDefaultsToml).find("\"automatic\""), 11, "\"gpu\""));
  EXPECT_EQ(get(), Reply(kDefaultsJson));
  EXPECT_EQ(modules::settings::peek_settings(app.paths), modules::settings::AppSettings{});
}

TEST_F(SettingsTest, PeekingWritesNothing) {
  EXPECT_EQ(modules::settings::peek_settings(app.paths), modules::settings::AppSettings{});
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsTest, AReadOnlyFileCanBeReadButNotUpdated) {
  ASSERT_TRUE(get());
  ::chmod(file.c_str(), 0444);
  testing::LogCapture capture;
  EXPECT_EQ(get(), Reply(kDefaultsJson));
  auto reply = update(
      R"({"cache":{"clear_cache":true,"cache_size_limit_mb":1,"offline_save_face_codes":true},"general":{"dense_mode":true,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false}})");
  EXPECT_EQ(reply, Reply(std::unexpected("IO error: Permission denied (os error 13)")));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "[Zyphor_lib::modules::settings][ERROR] Failed to write settings to " +
                file.string() + ": Permission denied (os error 13)"});
  EXPECT_EQ(testing::read_file(file), kDefaultsToml);
}

TEST_F(SettingsTest, AFileThatIsNotUtf8CannotBeRead) {
  fs::create_directories(file.parent_path());
  testing::write_file(file, "[cache]\nclear_cache = \"\xff\"\n");
  testing::LogCapture capture;
  EXPECT_EQ(get(), Reply(std::unexpected("IO error: stream did not contain valid UTF-8")));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{
                "[Zyphor_lib::modules::settings][ERROR] Failed to read settings from " +
                file.string() + ": stream did not contain valid UTF-8"});
}

TEST_F(SettingsTest, RemindersLiveBesideTheSettingsAndNeitherPageDropsTheOthers) {
  const std::string older_settings =
      R"({"cache":{"clear_cache":true,"cache_size_limit_mb":250,"offline_save_face_codes":false},"general":{"dense_mode":true,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false}})";
  // No file yet, then a file from before there were reminders: the defaults.
  EXPECT_EQ(reminders(), Reply(R"({"minutes_before":0,"muted_timers":[]})"));
  EXPECT_FALSE(fs::exists(file));
  testing::write_file(file, kOlderToml);
  EXPECT_EQ(reminders(), Reply(R"({"minutes_before":0,"muted_timers":[]})"));

  const std::string chosen = R"({"minutes_before":15,"muted_timers":["arena-1v1","say \"hi\"\n"]})";
  EXPECT_EQ(update_reminders(chosen), Reply("null"));
  EXPECT_EQ(reminders(), Reply(chosen));
  EXPECT_EQ(get(), Reply(older_settings));
  // The settings are written back whole, the newer key with its default.
  EXPECT_EQ(testing::read_file(file),
            std::string(kOlderToml) + "graphics_acceleration = \"automatic\"\n" +
                "keep_running = false\nstart_at_login = false\n" +
                "\n[notifications]\nminutes_before = 15\nmuted_timers = [ \"arena-1v1\", "
                "\"say \\\"hi\\\"\\n\" ]\n");

  // Saving the Settings page keeps the reminders.
  EXPECT_EQ(update(kDefaultsJson), Reply("null"));
  EXPECT_EQ(reminders(), Reply(chosen));
  EXPECT_EQ(get(), Reply(kDefaultsJson));
}

TEST_F(SettingsTest, RemindersThatCannotBeKeptAreRefusedAndNeverReachTheFile) {
  ASSERT_TRUE(get());
  std::string many = R"({"minutes_before":0,"muted_timers":[)";
  for (int i = 0; i < 257; ++i) many += (i ? ",\"t" : "\"t") + std::to_string(i) + "\"";
  many += "]}";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"minutes_before":7,"muted_timers":[]})",
       "General application error: minutes_before must be 0, 5, 10, 15 or 30, not 7"},
      {R"({"minutes_before":5,"muted_timers":[""]})",
       "General application error: a timer ID in muted_timers must be 1 to 128 bytes long"},
      {many, "General application error: muted_timers holds more than 256 timers"},
      {R"({"minutes_before":5})",
       "invalid args `reminders` for command `update_reminder_settings`: missing field "
       "`muted_timers`"},
  };
  for (const auto& [reminders, reason] : cases) {
    SCOPED_TRACE(reminders);
    EXPECT_EQ(update_reminders(reminders), Reply(std::unexpected(reason)));
    EXPECT_EQ(testing::read_file(file), kDefaultsToml);
  }
}

TEST_F(SettingsTest, MalformedRemindersReadAsTheDefaultsWithOneWarning) {
  testing::write_file(
      file, std::string(kOlderToml) + "[notifications]\nminutes_before = 3\nmuted_timers = []\n");
  testing::LogCapture capture;
  EXPECT_EQ(reminders(), Reply(R"({"minutes_before":0,"muted_timers":[]})"));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"[Zyphor_lib::modules::settings][WARN] Failed to parse the "
                                     "reminders, using defaults: notifications: minutes_before "
                                     "must be 0, 5, 10, 15 or 30, not 3"});
}

TEST(SettingsPaths, ADataFolderThatCannotBeCreatedIsAnIoError) {
  testing::TempDir dir;
  // A data folder that is a file cannot be created.
  testing::write_file(dir / "data", "");
  App app{.paths = Paths::under(dir.path())};
  testing::LogCapture capture;
  auto loaded = modules::settings::load_settings(app.paths);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error().kind, ErrorKind::Io);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_TRUE(capture.lines()[0].starts_with(
      "[Zyphor_lib::modules::settings][ERROR] Failed to create settings directory " +
      app.paths.app_data_dir()->string() + ": "));
}

}  // namespace
}  // namespace zyphor
