/*
 * Decides between hardware and software drawing, on a detached thread. The GraphicsCheck
 * constructor starts that thread, which calls choose_graphics_path with the real probe and stores
 * the decision in a shared State; wait blocks on the State until the decision arrives or the limit
 * passes. The override variable is asked first, then the setting, then the renderer's name, and
 * the reason that comes with the decision goes to the log.
 */
#include "platform/linux/graphics_path.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/logging.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

constexpr logging::Log log{"Zyphor_lib::platform::window"};

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Bounded and printable, for the one log line: the variable and the renderer
// come from outside.
std::string shown(std::string_view text) {
  std::string out;
  // A line break turns into '?', so outside text cannot start a second log line.
  for (char c : text.substr(0, 120)) {
    out.push_back(std::isprint(static_cast<unsigned char>(c)) != 0 ? c : '?');
  }
  return out;
}

}  // namespace

bool is_software_renderer(std::string_view renderer) {
  // Mesa's names, also when another driver sits on top of one (zink over
  // llvmpipe names both).
  constexpr std::array<std::string_view, 4> kSoftware{"llvmpipe", "softpipe", "swrast",
                                                      "software rasterizer"};
  const std::string name = lower(renderer);
  // An empty or blank name counts as software, because it gives no sign of a graphics card.
  if (name.find_first_not_of(" \t") == std::string::npos) return true;
  return std::ranges::any_of(kSoftware, [&](std::string_view software) {
    return name.find(software) != std::string::npos;
  });
}

GraphicsDecision choose_graphics_path(const std::optional<std::string>& variable,
                                      bool off_in_settings,
                                      const std::function<Renderer()>& probe) {
  // Stays empty unless the variable holds an unknown value. It is then added to the reason of
  // whichever later step decides, so the log still mentions the ignored value.
  std::string ignored;
  if (variable && !variable->empty()) {
    const std::string value = lower(*variable);
    const std::string name(kGraphicsVariable);
    if (value == "off") return {GraphicsPath::Software, fmt::format("{}=off", name)};
    if (value == "on") return {GraphicsPath::Hardware, fmt::format("{}=on", name)};
    if (value != "auto") {
      ignored = fmt::format(" ({}=\"{}\" is not on, off or auto, so it is ignored)", name,
                            shown(*variable));
    }
  }
  // Returning here means the probe, and with it the loading of the driver, does not run at all.
  if (off_in_settings) {
    return {GraphicsPath::Software, "graphics acceleration is off in Settings" + ignored};
  }
  const Renderer renderer = probe();
  if (!renderer) {
    return {GraphicsPath::Software,
            fmt::format("OpenGL could not start: {}{}", shown(renderer.error()), ignored)};
  }
  if (is_software_renderer(*renderer)) {
    return {GraphicsPath::Software,
            fmt::format("the only OpenGL is the software rasterizer \"{}\"{}", shown(*renderer),
                        ignored)};
  }
  return {GraphicsPath::Hardware,
          fmt::format("OpenGL renderer \"{}\"{}", shown(*renderer), ignored)};
}

// The decision is empty until the check ends. It is read and written with the mutex held, and done
// announces the change.
struct GraphicsCheck::State {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<GraphicsDecision> decision;
};

GraphicsCheck::GraphicsCheck(std::function<bool()> off_in_settings,
                             std::optional<std::string> variable)
    : state_(std::make_shared<State>()) {
  // The thread shares only the state, so a check that outlives the wait
  // writes into memory that is still there.
  std::thread([state = state_, off_in_settings = std::move(off_in_settings),
               variable = std::move(variable)] {
    // Worked out before the lock is taken: wait_for needs the mutex back before it can return, so
    // holding it through a slow probe would defeat the time limit.
    GraphicsDecision decision =
        choose_graphics_path(variable, off_in_settings && off_in_settings(), probe_renderer);
    const std::scoped_lock lock(state->mutex);
    state->decision = std::move(decision);
    state->done.notify_all();
  }).detach();
}

GraphicsDecision GraphicsCheck::wait(std::chrono::milliseconds limit) {
  GraphicsDecision decision;
  {
    std::unique_lock lock(state_->mutex);
    // The predicate is also tested before sleeping, so a decision stored before wait was called is
    // found although its notification has already gone by.
    if (state_->done.wait_for(lock, limit, [&] { return state_->decision.has_value(); })) {
      decision = *state_->decision;
    } else {
      decision = {GraphicsPath::Software,
                  fmt::format("the graphics check took longer than {} ms", limit.count())};
    }
  }
  log.info("Drawing {}: {}",
           decision.path == GraphicsPath::Hardware ? "on the graphics card" : "in software",
           decision.reason);
  return decision;
}

}  // namespace zyphor::platform::linux_desktop
