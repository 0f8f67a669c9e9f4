/*
 * Checks which runs share an application id and which get none. Ids made for temporary folders are
 * compared with one another, not with fixed text, because the folder path differs from run to run.
 * The first test wants equal ids for equal folders, and the second wants no id for special runs.
 */
#include <filesystem>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/linux/single_instance.hpp"
#include "support/temp_dir.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

namespace fs = std::filesystem;
using zyphor::testing::TempDir;

TEST(SingleInstance, OneNamePerDataFolderWhateverItsSpelling) {
  TempDir home;
  const fs::path data = home / "data" / "com.talwick.vexra-face-converter";
  fs::create_directories(data);
  // The link points back at home, so a path through it reaches the same folder by another
  // spelling.
  fs::create_directory_symlink(home.path(), home / "link");

  const WindowOptions plain;
  auto id = instance_id(Paths::under(home.path()), plain);
  ASSERT_TRUE(id);
  EXPECT_TRUE(g_application_id_is_valid(id->c_str())) << *id;
  EXPECT_TRUE(id->starts_with("com.talwick.vexra_face_converter.data_")) << *id;

  // The same folder through a link, or before it exists, names the same program.
  EXPECT_EQ(instance_id(Paths::under(home / "link"), plain), id);
  // "sub" is never created, so the link has to be resolved while the absent part is folded away by
  // its text alone.
  EXPECT_EQ(instance_id(Paths::under(home / "link" / "." / "sub" / ".."), plain), id);
  // A page to open first does not make it another program.
  EXPECT_EQ(instance_id(Paths::under(home.path()), WindowOptions{.route = "/timers"}), id);

  TempDir other;
  auto other_id = instance_id(Paths::under(other.path()), plain);
  ASSERT_TRUE(other_id);
  EXPECT_NE(other_id, id);
  // A folder that does not exist yet needs a repeatable id.
  EXPECT_EQ(instance_id(Paths::under(other / "missing-yet"), plain),
            instance_id(Paths::under(other / "missing-yet"), plain));
  // That id must not fall back to the one of the existing parent.
  EXPECT_NE(instance_id(Paths::under(other / "missing-yet"), plain), other_id);
}

TEST(SingleInstance, ScreenshotAutomationDevAndBenchmarkRunsRunOnTheirOwn) {
  TempDir home;
  const Paths paths = Paths::under(home.path());
  const WindowOptions alone[] = {
      {.screenshot = fs::path("/tmp/page.png")},
      {.automation = true},
      {.dev = true},
      {.report_first_frame = true},
  };
  // Each entry sets a single option, so any one of the four is enough to give no id.
  for (const auto& options : alone) EXPECT_FALSE(instance_id(paths, options));
}

}  // namespace
}  // namespace zyphor::platform::linux_desktop
