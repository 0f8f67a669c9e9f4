#include <sys/stat.h>
#include <array>
#include <filesystem>
#include <thread>
#include <tuple>

#include <gtest/gtest.h>
#include <toml++/toml.h>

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

TEST_F(SettingsTest, ABrokenFileReadsAsTheDefaultsWithOneWarningAndTheReasonAndIsLeftAlone) {
  const char* const kTablesNote = "The settings in config.toml could not be read (";
  const std::tuple<const char*, const char*, std::string> files[] = {
      {"no general table",
       "[cache]\nclear_cache = true\ncache_size_limit_mb = 9\noffline_save_face_codes = true\n",
       std::string(kTablesNote) + "missing field `general`). The defaults are shown; saving "
                                  "replaces them."},
      {"negative size",
       "[cache]\nclear_cache = false\ncache_size_limit_mb = -1\n"
       "offline_save_face_codes = false\n[general]\ndense_mode = false\n",
       kTablesNote},
      {"size beyond u32",
       "[cache]\nclear_cache = false\ncache_size_limit_mb = 4294967296\n"
       "offline_save_face_codes = false\n[general]\ndense_mode = false\n",
       kTablesNote},
      {"wrong type",
       "[cache]\nclear_cache = \"no\"\ncache_size_limit_mb = 5\n"
       "offline_save_face_codes = false\n[general]\ndense_mode = false\n",
       kTablesNote},
      {"not TOML", "[cache\n", "config.toml is not valid TOML ("},
  };
  for (const auto& [name, text, note] : files) {
    SCOPED_TRACE(name);
    testing::write_file(file, text);
    testing::LogCapture capture;
    auto reply = get();
    ASSERT_TRUE(reply) << reply.error();
    Json answer = Json::parse(*reply);
    const std::string unreadable = answer["unreadable"];
    answer.erase("unreadable");
    EXPECT_EQ(answer, Json::parse(kDefaultsJson));
    EXPECT_TRUE(unreadable.starts_with(note)) << unreadable;
    EXPECT_TRUE(unreadable.ends_with("saving replaces them.") ||
                unreadable.ends_with("saving replaces the whole file."))
        << unreadable;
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
  Json answer = Json::parse(get().value_or("{}"));
  EXPECT_EQ(
      answer.value("unreadable", ""),
      "The settings in config.toml could not be read (general.graphics_acceleration must be "
      "\"automatic\" or \"off\", not \"gpu\"). The defaults are shown; saving replaces them.");
  answer.erase("unreadable");
  EXPECT_EQ(answer, Json::parse(kDefaultsJson));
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
  // The settings stay exactly as they were; the reminders come after them.
  EXPECT_EQ(testing::read_file(file),
            std::string(kOlderToml) +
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
  EXPECT_EQ(reminders(),
            Reply(R"({"minutes_before":0,"muted_timers":[],"unreadable":"The reminders in )"
                  R"(config.toml could not be read (notifications: minutes_before must be 0, 5, )"
                  R"(10, 15 or 30, not 3). The defaults are shown; changing a reminder replaces )"
                  R"(them."})"));
  EXPECT_EQ(capture.lines(),
            std::vector<std::string>{"[Zyphor_lib::modules::settings][WARN] Failed to parse the "
                                     "reminders, using defaults: notifications: minutes_before "
                                     "must be 0, 5, 10, 15 or 30, not 3"});
}

// What each save leaves of a file a player has edited by hand: its own
// tables rewritten, every other line as it was, a broken value in the other
// page's table included.
TEST_F(SettingsTest, EachSaveRewritesOnlyItsOwnTablesAndKeepsTheRestOfTheFile) {
  const std::string settings_saved =
      "[cache]\nclear_cache = false\ncache_size_limit_mb = 750\noffline_save_face_codes = "
      "true\n\n[general]\ndense_mode = false\ngraphics_acceleration = \"off\"\n"
      "keep_running = false\nstart_at_login = false\n";
  const std::string reminders_saved =
      "[notifications]\nminutes_before = 10\nmuted_timers = [ \"arena-1v1\" ]\n";
  const std::string cache_general =
      "[cache] # the Settings page's\nclear_cache = false\ncache_size_limit_mb = 300\n"
      "offline_save_face_codes = false\n\n[general]\ndense_mode = false\n";
  struct Case {
    const char* name;
    bool settings;  // which page saves: the Settings page or the Timers page
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"reminders of a lead time the page does not offer stay when Settings saves", true,
       "# Vexra Toolkit\n" + cache_general +
           "\n[notifications]\nminutes_before = 7\n"
           "muted_timers = []\n",
       "# Vexra Toolkit\n" + settings_saved +
           "\n[notifications]\nminutes_before = 7\n"
           "muted_timers = []\n"},
      {"a dense_mode that is no boolean stays when the reminders are saved", false,
       "[cache]\nclear_cache = true\ncache_size_limit_mb = 64\noffline_save_face_codes = true\n"
       "[general]\ndense_mode = \"yes\"\n",
       "[cache]\nclear_cache = true\ncache_size_limit_mb = 64\noffline_save_face_codes = true\n"
       "[general]\ndense_mode = \"yes\"\n\n" +
           reminders_saved},
      {"tables in another order, comments and a table of another version", true,
       "[notifications]\nminutes_before = 5\nmuted_timers = []\n\n# window\n[tray]\n"
       "keep_running = true\n\n[general]\ndense_mode = true\ntheme = \"dark\"\n\n"
       "# cache\n[cache]\nclear_cache = false\ncache_size_limit_mb = 1\n"
       "offline_save_face_codes = false\n[cache.extra]\nnote = \"kept with its table\"\n",
       "[notifications]\nminutes_before = 5\nmuted_timers = []\n\n# window\n[tray]\n"
       "keep_running = true\n\n" +
           settings_saved},
      {"the reminders' table replaced where it stands, with its sub-table", false,
       "[notifications]\nminutes_before = 0\nmuted_timers = []\n[notifications.extra]\nx = 1\n"
       "\n" +
           cache_general,
       reminders_saved + "\n" + cache_general},
      {"a file without the table gets it at its end", false, "[tray]\nkeep_running = false",
       "[tray]\nkeep_running = false\n\n" + reminders_saved},
      {"lines ending in CR LF keep them", true,
       "[tray]\r\nkeep_running = false\r\n\r\n[cache]\r\nclear_cache = true\r\n",
       "[tray]\r\nkeep_running = false\r\n\r\n" + settings_saved},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    testing::write_file(file, row.before);
    if (row.settings) {
      EXPECT_EQ(
          update(
              R"({"cache":{"clear_cache":false,"cache_size_limit_mb":750,"offline_save_face_codes":true},"general":{"dense_mode":false,"graphics_acceleration":"off"}})"),
          Reply("null"));
    } else {
      EXPECT_EQ(update_reminders(R"({"minutes_before":10,"muted_timers":["arena-1v1"]})"),
                Reply("null"));
    }
    EXPECT_EQ(testing::read_file(file), row.after);
  }
}

TEST(SettingsTables, ADottedKeyOutsideItsTableIsStillReplacedAndTheOthersKeepTheirValues) {
  // Dotted keys of the table at the top of the file cannot be cut out line by
  // line; the file is then written from its values.
  const std::array<std::string_view, 1> names{"cache"};
  auto replaced = modules::settings::replace_tables(
      "cache.clear_cache = true\nname = \"x\"\n[general]\ndense_mode = true # mine\n", names,
      "[cache]\nclear_cache = false\n");
  ASSERT_TRUE(replaced);
  auto settings = toml::parse(*replaced);
  EXPECT_EQ(settings["cache"]["clear_cache"].value<bool>(), false);
  EXPECT_EQ(settings["name"].value<std::string>(), "x");
  EXPECT_EQ(settings["general"]["dense_mode"].value<bool>(), true);

  // A line that looks like a header inside a multi-line text is no header.
  auto text = modules::settings::replace_tables(
      "[general]\nnote = \"\"\"\n[cache]\n\"\"\"\n[cache]\nclear_cache = true\n", names,
      "[cache]\nclear_cache = false\n");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "[general]\nnote = \"\"\"\n[cache]\n\"\"\"\n[cache]\nclear_cache = false\n");

  EXPECT_FALSE(modules::settings::replace_tables("[cache", names, "[cache]\n"));
}

// The Settings page and the Timers page save from the worker threads, and
// may do so at the same moment: neither save may undo the other.
TEST_F(SettingsTest, SavesOfBothPagesAtOnceKeepBoth) {
  ASSERT_TRUE(get());
  constexpr int kRounds = 40;
  std::thread timers([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_EQ(update_reminders(R"({"minutes_before":)" + std::to_string(i % 2 ? 5 : 15) +
                                 R"(,"muted_timers":[]})"),
                Reply("null"));
    }
  });
  for (int i = 1; i <= kRounds; ++i) {
    ASSERT_EQ(update(R"({"cache":{"clear_cache":false,"cache_size_limit_mb":)" + std::to_string(i) +
                     R"(,"offline_save_face_codes":false},"general":{"dense_mode":false}})"),
              Reply("null"));
  }
  timers.join();
  EXPECT_EQ(modules::settings::load_settings(app.paths)->cache.cache_size_limit_mb,
            std::uint32_t{kRounds});
  EXPECT_EQ(modules::settings::load_reminders(app.paths)->minutes_before, 5u);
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
