#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "app/cli.hpp"
#include "app/startup.hpp"
#include "core/identity.hpp"
#include "platform/desktop.hpp"

int main(int argc, char** argv) {
  using namespace zyphor;
  std::span<char*> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));

  if (!args.empty() && std::string_view(args[0]) == "invoke") {
    App app = startup::make_app(logging::Console::Stderr);
    platform::attach_services_on_demand(app);
    startup::Program program(std::move(app), {.workers = 1});
    return cli::run_invoke(program, args.subspan(1));
  }

  auto options = platform::parse_launch_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n%s\n", options.error().c_str(), platform::launch_usage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(platform::launch_help().c_str(), stdout);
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
  (*desktop)->attach_services(app);
  startup::Program program(std::move(app),
                           {.workers = startup::window_workers(), .run_scheduler = true});
  return (*desktop)->run(program.app(), program.dispatcher(), *options);
}
