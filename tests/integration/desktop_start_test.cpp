/*
 * Starts the built program as a child process and compares its exit code and output with the exact
 * text expected. Code 0 means the request was answered, 1 that the window could not be opened, and
 * 2 that the command line was refused. Two tests copy the executable alone into a temporary
 * directory, which leaves behind whatever normally lies beside it.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

TEST(DesktopStart, WithoutADisplayTheProgramSaysWhyAndEndsWithOne) {
  testing::TempDir home;
  // The variables are present but empty, and the message still says "not set": an empty display
  // counts as none.
  auto run =
      testing::run_process({ZYPHOR_EXECUTABLE}, {{"DISPLAY", ""},
                                                 {"WAYLAND_DISPLAY", ""},
                                                 {"XDG_DATA_HOME", (home / "data").string()},
                                                 {"XDG_STATE_HOME", (home / "state").string()}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "Fatal: failed to run application: no display is available (DISPLAY is not set)\n");
}

TEST(DesktopStart, AnUnknownOptionIsRefusedWithTheHelpsFirstLine) {
  auto help = testing::run_process({ZYPHOR_EXECUTABLE, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("usage: zyphor ")) << help.out;
  // Keeps the newline, so the line can be appended as it stands to the errors expected below.
  const std::string first_line = help.out.substr(0, help.out.find('\n') + 1);

  // A long option, a short one and a bare word. The last begins like the invoke command, so
  // matching by prefix would wrongly let it through.
  for (const char* option : {"--fast", "-x", "invoke-something"}) {
    auto run = testing::run_process({ZYPHOR_EXECUTABLE, option});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "unknown option " + std::string(option) + "\n" + first_line);
  }
  auto missing = testing::run_process({ZYPHOR_EXECUTABLE, "--route"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_EQ(missing.err, "--route needs a value\n" + first_line);
}

// Neither needs a display or the desktop module.
TEST(DesktopStart, HelpAndVersionAnswerWithoutADisplay) {
  testing::TempDir home;
  const auto alone = home / "zyphor";
  std::filesystem::copy_file(ZYPHOR_EXECUTABLE, alone);
  const std::map<std::string, std::string> env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};

  auto version = testing::run_process({alone.string(), "--version"}, env);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "zyphor 0.1.0\n");
  EXPECT_EQ(version.err, "");

  // A complete option before --help doesn't stop the help from being printed.
  auto help = testing::run_process({alone.string(), "--route", "/timers", "--help"}, env);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("\n  invoke COMMAND [JSON-OBJECT] "), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
}

// The command line never loads the desktop: a copy of the program without
// its desktop module still runs commands, and only the window says it is
// missing.
TEST(DesktopStart, TheCommandLineRunsWithoutTheDesktopModule) {
  testing::TempDir home;
  const auto alone = home / "zyphor";
  std::filesystem::copy_file(ZYPHOR_EXECUTABLE, alone);
  const std::map<std::string, std::string> env = {{"XDG_DATA_HOME", (home / "data").string()},
                                                  {"XDG_STATE_HOME", (home / "state").string()}};

  auto invoke = testing::run_process({alone.string(), "invoke", "has_server_decorations"}, env);
  EXPECT_EQ(invoke.exit_code, 0) << invoke.err;
  EXPECT_EQ(invoke.out, "false\n");

  // With no arguments the copy tries to open the window. The message names the directory of the
  // executable.
  auto window = testing::run_process({alone.string()}, env);
  EXPECT_EQ(window.exit_code, 1);
  EXPECT_EQ(window.err,
            "Fatal: failed to run application: the desktop module "
            "libzyphor-desktop.so is missing beside " +
                home.path().string() + "\n");
}

}  // namespace
}  // namespace zyphor
