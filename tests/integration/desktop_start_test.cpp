#include <filesystem>

#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

TEST(DesktopStart, WithoutADisplayTheProgramSaysWhyAndEndsWithOne) {
  testing::TempDir home;
  auto run =
      testing::run_process({ZYPHOR_EXECUTABLE}, {{"DISPLAY", ""},
                                                 {"WAYLAND_DISPLAY", ""},
                                                 {"XDG_DATA_HOME", (home / "data").string()},
                                                 {"XDG_STATE_HOME", (home / "state").string()}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "Fatal: failed to run application: no display is available (DISPLAY is not set)\n");
}

TEST(DesktopStart, AnUnknownOptionIsRefusedWithTheUsage) {
  auto run = testing::run_process({ZYPHOR_EXECUTABLE, "--fast"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.err.starts_with("unknown option --fast\nusage: zyphor")) << run.err;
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

  auto window = testing::run_process({alone.string()}, env);
  EXPECT_EQ(window.exit_code, 1);
  EXPECT_EQ(window.err,
            "Fatal: failed to run application: the desktop module "
            "libzyphor-desktop.so is missing beside " +
                home.path().string() + "\n");
}

}  // namespace
}  // namespace zyphor
