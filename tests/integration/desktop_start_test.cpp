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

}  // namespace
}  // namespace zyphor
