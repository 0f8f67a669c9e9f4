#include <cstdio>
#include <span>
#include <string_view>

#include "app/cli.hpp"
#include "app/startup.hpp"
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
    std::fprintf(stderr,
                 "%s\nusage: zyphor [--dev] [--automation] [--screenshot FILE] [--route PATH] "
                 "[--report-first-frame]\n"
                 "       zyphor invoke <command> [json-object]\n",
                 options.error().c_str());
    return 2;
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
