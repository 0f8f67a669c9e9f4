/*
 * Builds the App and the Program around it, and takes the Program down in a fixed order. make_app
 * leaves the desktop services empty for the caller to fill in before the Program is made.
 */
#include "app/startup.hpp"

#include <algorithm>
#include <memory>
#include <thread>

#include <asio/thread_pool.hpp>

#include "api/config.hpp"
#include "app/command_table.hpp"

namespace zyphor::startup {

App make_app(logging::Console console) {
  App app{.paths = Paths::from_environment()};
  logging::Options options{.console = console};
  if (app.paths.log_dir()) options.log_dir = *app.paths.log_dir();
  logging::init(options);
  app.services = api::load_service_config(app.paths);
  return app;
}

Program::Program(App app, ProgramOptions options)
    : app_(std::move(app)),
      pool_(std::make_unique<asio::thread_pool>(std::max(1u, options.workers))),
      dispatcher_(std::make_unique<bridge::Dispatcher>(app_, bridge::command_table(),
                                                       bridge::window_operations(), *pool_,
                                                       std::max(1u, options.workers) - 1)) {
  // Set before the scheduler starts, as it shares this state. The dispatcher holds a reference to
  // app_, so commands see it too.
  app_.timers = std::make_shared<state::TimerSchedulerState>();
  if (options.run_scheduler) {
    scheduler_ = state::start_scheduler(*pool_, app_.timers, app_.notifier);
  }
}

// Tasks still running finish before the App they use goes away.
Program::~Program() {
  // The scheduler runs on this pool, so it is told to stop before join waits for the pool's
  // outstanding work.
  if (scheduler_) scheduler_->stop();
  pool_->join();
}

unsigned window_workers() { return std::max(4u, std::thread::hardware_concurrency()); }

}  // namespace zyphor::startup
