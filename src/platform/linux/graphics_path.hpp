#pragma once

// How the web view draws: on the graphics card, or in software. The card is
// much faster on a player's desktop, but a machine whose only OpenGL is a
// software rasterizer (a virtual machine, a server without a GPU, a missing
// driver) draws faster without it, and a broken driver can be sidestepped by
// the player (Settings) or by support (the environment variable).

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zyphor::platform::linux_desktop {

enum class GraphicsPath { Hardware, Software };

// The environment variable that overrides the setting for one start: "on"
// (the graphics card even when only a software rasterizer was found), "off"
// (software) or "auto" (as the setting says).
inline constexpr std::string_view kGraphicsVariable = "ZYPHOR_GRAPHICS_ACCELERATION";

struct GraphicsDecision {
  GraphicsPath path = GraphicsPath::Software;
  std::string reason;  // one line for the log
};

// The OpenGL renderer's name ("Mesa Intel(R) UHD Graphics 620", "llvmpipe
// (LLVM 15.0.6, 256 bits)"), or why no OpenGL context could be made.
using Renderer = std::expected<std::string, std::string>;

// Whether the renderer is one of Mesa's software rasterizers.
bool is_software_renderer(std::string_view renderer);

// The decision from the variable (when set), the Settings choice (whether the
// player turned acceleration off) and, only when both leave it to the
// machine, the renderer that `probe` finds.
GraphicsDecision choose_graphics_path(const std::optional<std::string>& variable,
                                      bool off_in_settings, const std::function<Renderer()>& probe);

// The renderer of an OpenGL ES context made with EGL, without a window. It
// loads the driver, so it runs off the GTK main thread.
Renderer probe_renderer();

// The decision, made on a thread of its own from the start of the program so
// that loading the driver overlaps GTK's own start. `wait` gives it once (and
// logs it in one line); when the check takes longer than `limit` the window
// draws in software and the check is left to finish on its own.
class GraphicsCheck {
 public:
  // `off_in_settings` reads the player's choice; it runs on the check's own
  // thread, so it may read a file.
  GraphicsCheck(std::function<bool()> off_in_settings, std::optional<std::string> variable);
  GraphicsDecision wait(std::chrono::milliseconds limit);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace zyphor::platform::linux_desktop
