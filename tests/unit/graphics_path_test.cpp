/*
 * Pins down how hardware or software drawing is chosen from a variable's value, a setting and the
 * OpenGL renderer name. The renderer comes from a callback, so the tests need no GPU or display,
 * and they can tell whether it was consulted at all. The reason string is compared word for word
 * in the decision table, since it has to name the input that decided.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/graphics_path.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

TEST(GraphicsPath, SoftwareRasterizersAreRecognised) {
  // Matching ignores case and finds a rasterizer's name inside a longer string, as in the zink
  // row. "LLVM" alone is not enough, because the AMD hardware driver names it too. An empty or
  // blank name counts as software.
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa DRI swrast", true},
      {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
      {"LLVMPIPE (LLVM 16.0.0, 128 bits)", true},
      {"", true},
      {"   ", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6700 XT (navi22, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) UHD Graphics 620)", false},
  };
  for (const auto& [renderer, software] : cases) {
    EXPECT_EQ(is_software_renderer(renderer), software) << renderer;
  }
}

// One row of the decision table. An unset variable is nullopt, distinct from an empty one, though
// both leave the decision to the later inputs. The renderer is what the probe would return, and
// probed says whether it may be called.
struct Case {
  std::optional<std::string> variable;
  const char* setting;
  Renderer renderer;
  GraphicsPath path;
  bool probed;
  const char* reason;
};

TEST(GraphicsPath, TheVariableThenTheSettingThenTheRendererDecide) {
  const Renderer gpu = std::string("Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  const Renderer llvmpipe = std::string("llvmpipe (LLVM 15.0.6, 256 bits)");
  // The error side stands for OpenGL failing to start; its text ends up in the reason.
  const Renderer no_gl = std::unexpected(std::string("EGL has no display"));
  const auto H = GraphicsPath::Hardware;
  const auto S = GraphicsPath::Software;
  // For example, "on" with the setting "off" gives Hardware without a probe, even on llvmpipe,
  // while "auto" with "off" falls through to the setting and gives Software. An unknown value
  // decides nothing but is appended to the reason, with its line break shown as "?".
  const Case cases[] = {
      // Automatic: the machine decides.
      {std::nullopt, "automatic", gpu, H, true,
       "OpenGL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\""},
      {std::nullopt, "automatic", llvmpipe, S, true,
       "the only OpenGL is the software rasterizer \"llvmpipe (LLVM 15.0.6, 256 bits)\""},
      {std::nullopt, "automatic", no_gl, S, true, "OpenGL could not start: EGL has no display"},
      // Off in Settings: no driver is loaded at all.
      {std::nullopt, "off", gpu, S, false, "graphics acceleration is off in Settings"},
      // The variable wins over the setting, either way.
      {"off", "automatic", gpu, S, false, "ZYPHOR_GRAPHICS_ACCELERATION=off"},
      {"OFF", "automatic", gpu, S, false, "ZYPHOR_GRAPHICS_ACCELERATION=off"},
      {"on", "off", llvmpipe, H, false, "ZYPHOR_GRAPHICS_ACCELERATION=on"},
      {"auto", "automatic", llvmpipe, S, true,
       "the only OpenGL is the software rasterizer \"llvmpipe (LLVM 15.0.6, 256 bits)\""},
      {"auto", "off", gpu, S, false, "graphics acceleration is off in Settings"},
      {"", "automatic", gpu, H, true,
       "OpenGL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\""},
      // A value it does not know is named in the log and left out of the
      // decision.
      {"yes", "automatic", gpu, H, true,
       "OpenGL renderer \"Mesa Intel(R) UHD Graphics 620 (KBL GT2)\" "
       "(ZYPHOR_GRAPHICS_ACCELERATION=\"yes\" is not on, off or auto, so it is ignored)"},
      {"1\n2", "off", gpu, S, false,
       "graphics acceleration is off in Settings "
       "(ZYPHOR_GRAPHICS_ACCELERATION=\"1?2\" is not on, off or auto, so it is ignored)"},
  };
  for (const auto& c : cases) {
    bool probed = false;
    // The callback records that it ran, so a row with probed false fails if the renderer is
    // queried when an earlier input has already decided.
    const auto decision =
        choose_graphics_path(c.variable, std::string_view(c.setting) == "off", [&] {
          probed = true;
          return c.renderer;
        });
    const std::string label = c.variable.value_or("(unset)") + " / " + c.setting;
    EXPECT_EQ(decision.path, c.path) << label;
    EXPECT_EQ(probed, c.probed) << label;
    EXPECT_EQ(decision.reason, c.reason) << label;
  }
}

// The name is 5004 characters long with a line break after "GPU". It still counts as hardware, but
// the reason must drop the break and stay under 200 characters.
TEST(GraphicsPath, AHostileRendererNameStaysOneBoundedLine) {
  const std::string name = "GPU\n" + std::string(5000, 'x');
  const auto decision = choose_graphics_path(std::nullopt, false, [&] { return Renderer(name); });
  EXPECT_EQ(decision.path, GraphicsPath::Hardware);
  EXPECT_EQ(decision.reason.find('\n'), std::string::npos);
  EXPECT_LT(decision.reason.size(), 200U);
}

}  // namespace
}  // namespace zyphor::platform::linux_desktop
