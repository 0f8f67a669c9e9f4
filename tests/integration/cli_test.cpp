/*
 * Runs the built executable as a child process with `invoke`, a command and its JSON arguments,
 * then checks the exit code and what was printed. Each test has its own home, handed over through
 * the XDG variables, so a test can plant a settings file before the run and read the log file
 * after it. The exit codes form a contract: 0 with the result on standard output, 1 for a command
 * that failed, 2 for arguments that are not a JSON object.
 */
#include <gtest/gtest.h>

#include "core/logging.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

struct InvokeTest : ::testing::Test {
  // Declared before `env`, whose initializer reads it: members are initialized in the order of
  // declaration.
  testing::TempDir home;
  std::map<std::string, std::string> env{{"XDG_DATA_HOME", (home / "data").string()},
                                         {"XDG_STATE_HOME", (home / "state").string()}};

  // Reads `env` at the time of the call, so a test changes the environment by assigning to `env`
  // first.
  testing::ProcessResult invoke(std::vector<std::string> args) {
    args.insert(args.begin(), {ZYPHOR_EXECUTABLE, "invoke"});
    return testing::run_process(args, env);
  }
};

TEST_F(InvokeTest, PrintsTheResultOnStandardOutput) {
  auto run = invoke({"has_server_decorations"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "false\n");
}

TEST_F(InvokeTest, PrintsAFailureOnStandardErrorOnly) {
  auto run = invoke({"no_such_command", "{}"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Command no_such_command not found\n");

  run = invoke({"update_settings", R"({"settings":{}})"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "invalid args `settings` for command `update_settings`: missing field `cache`\n");
}

TEST_F(InvokeTest, KeepsLogLinesOffStandardOutputAndInTheLogFile) {
  auto dir = home / "data" / "com.talwick.vexra-face-converter";
  // Six characters without a `=`: the parser runs out of input at column 7, the position named in
  // the expected text.
  testing::write_file(dir / "config.toml", "broken");
  auto run = invoke({"get_settings"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(
      run.out,
      R"({"cache":{"clear_cache":false,"cache_size_limit_mb":500,"offline_save_face_codes":false},"general":{"dense_mode":false,"graphics_acceleration":"automatic","keep_running":false,"start_at_login":false},"unreadable":"config.toml is not valid TOML (Error while parsing key-value pair: encountered end-of-file at line 1 column 7). The defaults are shown; saving replaces the whole file."})"
      "\n");
  // The search begins at `][`, leaving the start of the log line open.
  EXPECT_NE(
      run.err.find(
          "][Zyphor_lib::modules::settings][WARN] Failed to parse settings, using defaults: "),
      std::string::npos);
  auto log = testing::read_file(home / "state" / "com.talwick.vexra-face-converter" / "logs" /
                                std::string(logging::kLogFileName));
  EXPECT_NE(log.find("[WARN] Failed to parse settings, using defaults: "), std::string::npos);
}

TEST_F(InvokeTest, RefusesArgumentsThatAreNotOneJsonObject) {
  // The second text is valid JSON but an array, so parsing alone does not let it through.
  for (const char* args : {"not json", "[1]"}) {
    auto run = invoke({"get_settings", args});
    EXPECT_EQ(run.exit_code, 2) << args;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(run.err.empty());
  }
}

TEST_F(InvokeTest, WorksWithoutADisplay) {
  env["DISPLAY"] = "";
  env["WAYLAND_DISPLAY"] = "";
  auto run = invoke({"get_checklist_prefs"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, R"({"completionCounts":{},"defaultPinsApplied":false,"hidden":{},"pinned":{}})"
                     "\n");
}

}  // namespace
}  // namespace zyphor
