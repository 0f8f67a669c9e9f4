#include "lib/startup.hpp"

#include <memory>
#include <optional>

#include "state/timer_state.hpp"

namespace zyphor::startup {

App make_app(logging::Console console) {
  App app{.paths = Paths::from_environment()};
  logging::Options options{.console = console};
  if (app.paths.log_dir()) options.log_dir = *app.paths.log_dir();
  logging::init(options);
  // Notifications start off with nothing armed; the window's start-up runs
  // the scheduler on this same state.
  app.timers = std::make_shared<state::TimerSchedulerState>();
  return app;
}

}  // namespace zyphor::startup
