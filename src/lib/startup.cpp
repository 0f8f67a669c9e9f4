/*
 * Builds the App in a fixed order: folders first, since the log folder and the service
 * configuration both depend on them, then logging.
 */
#include "lib/startup.hpp"

#include <memory>
#include <optional>

#include "api/config.hpp"
#include "state/timer_state.hpp"

namespace zyphor::startup {

App make_app(logging::Console console) {
  App app{.paths = Paths::from_environment()};
  logging::Options options{.console = console};
  // An unresolved folder leaves log_dir empty, which means no log file.
  if (app.paths.log_dir()) options.log_dir = *app.paths.log_dir();
  logging::init(options);
  app.services = api::load_service_config(app.paths);
  return app;
}

void setup(App& app) { app.timers = std::make_shared<state::TimerSchedulerState>(); }

}  // namespace zyphor::startup
