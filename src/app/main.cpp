/*
 * Chooses between running one command and opening the window, and wires the parts together in the
 * order they depend on each other. Both ways build an App, attach the desktop services and only
 * then move it into a Program, whose dispatcher does the work. Help, version and bad options are
 * answered before the desktop is loaded or logging starts. Exit code 2 means bad usage and 1 a
 * desktop that failed to load.
 */
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "app/cli.hpp"
#include "app/launch_options.hpp"
#include "app/startup.hpp"
#include "core/identity.hpp"
#include "modules/settings.hpp"
#include "modules/timer.hpp"
#include "platform/desktop/module.hpp"
#include "state/timer_state.hpp"

namespace {

// Has to run before the App moves into Program, whose constructor passes the notifier on to the
// scheduler.
void attach(zyphor::App& app, zyphor::platform::DesktopServices services) {
  app.clipboard = std::move(services.clipboard);
  app.notifier = std::move(services.notifier);
  app.opener = std::move(services.opener);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zyphor;
  // Skips the program's name. The check on argc keeps the count at 0 when argc is 0, where argc -
  // 1 would turn into a huge size.
  std::span<char*> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));

  // Tested before launch::parse, which would refuse "invoke" as an unknown option; it counts only
  // as the first argument.
  if (!args.empty() && std::string_view(args[0]) == "invoke") {
    App app = startup::make_app(logging::Console::Stderr);
    attach(app, platform::services_on_demand());
    startup::Program program(std::move(app), {.workers = 1});
    return cli::run_invoke(program, args.subspan(1));
  }

  auto options = launch::parse(args);
  if (!options) {
    std::fprintf(stderr, "%s\n%s\n", options.error().c_str(), launch::usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(launch::help().c_str(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("zyphor %s\n", std::string(identity::kVersion).c_str());
    return 0;
  }
  auto desktop = platform::load_desktop();
  if (!desktop) {
    std::fprintf(stderr, "Fatal: failed to run application: %s\n", desktop.error().c_str());
    return 1;
  }
  App app = startup::make_app(logging::Console::Stdout);
  attach(app, (*desktop)->make_services());
  startup::Program program(std::move(app),
                           {.workers = startup::window_workers(), .run_scheduler = true});
  // The settings the window needs before any page asks, read once on the
  // graphics check's own thread as the window opens.
  options->window.graphics_off = [paths = program.app().paths,
                                  keep_running = program.app().keep_running] {
    const auto settings = modules::settings::peek_settings(paths);
    // This atomic is the one the App holds, so a single read of the settings serves both the
    // window's close and the graphics answer.
    keep_running->store(settings.general.keep_running);
    return settings.general.graphics_acceleration == modules::settings::kGraphicsOff;
  };
  // The tray's line and its pause, from the reminder scheduler.
  if (auto timers = program.app().timers) {
    // Each function holds its own reference to the timers' state and asks for the time when
    // called, so a pause is judged against the current moment.
    options->window.tray = {
        .next_timer_line =
            [timers] { return state::next_timer_line(*timers, modules::timer::now_utc()); },
        .paused = [timers] { return state::reminders_paused(*timers, modules::timer::now_utc()); },
        .pause_for_an_hour =
            [timers] { state::pause_reminders(*timers, modules::timer::now_utc()); },
        .resume = [timers] { state::resume_reminders(*timers); },
    };
  }
  return (*desktop)->run_window(program.app(), program.dispatcher(), options->window);
}
