#pragma once

// Putting the program together, once: the window, the command line, the
// tests and the benchmarks all start from here.

#include <memory>
#include <optional>

#include "bridge/app.hpp"
#include "bridge/bridge.hpp"
#include "core/logging.hpp"
#include "state/timer_state.hpp"

namespace asio {
class thread_pool;
}

namespace zyphor::startup {

// Resolves the per-user folders, starts logging and reads the game services'
// settings: the first step of every start.
App make_app(logging::Console console);

struct ProgramOptions {
  // Threads of the worker pool that runs the tasks; tasks that wait on a
  // game service take all of them but one (and the only one when there is
  // one).
  unsigned workers = 1;
  bool run_scheduler = false;  // the notification scheduler (the window's program only)
};

// The App with its worker pool and its dispatcher over the command table and
// the window's operations, after the set-up step: the notification
// scheduler's state (notifications off, nothing armed) and, when asked, the
// scheduler itself.
class Program {
 public:
  Program(App app, ProgramOptions options);
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  App& app() { return app_; }
  bridge::Dispatcher& dispatcher() { return *dispatcher_; }
  asio::thread_pool& pool() { return *pool_; }

 private:
  App app_;
  std::unique_ptr<asio::thread_pool> pool_;
  std::unique_ptr<bridge::Dispatcher> dispatcher_;
  std::optional<state::SchedulerHandle> scheduler_;
};

// The worker count for the window: enough that a slow service never holds up
// the others.
unsigned window_workers();

}  // namespace zyphor::startup
