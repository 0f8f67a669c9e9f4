#include "lib/startup.hpp"

#include <optional>

namespace zyphor::startup {

App make_app(logging::Console console) {
  App app{.paths = Paths::from_environment()};
  logging::Options options{.console = console};
  if (app.paths.log_dir()) options.log_dir = *app.paths.log_dir();
  logging::init(options);
  app.services = api::load_service_config(app.paths);
  return app;
}

}  // namespace zyphor::startup
