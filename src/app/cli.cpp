#include "app/cli.hpp"

#include <cstdio>
#include <string>

#include "bridge/bridge.hpp"

namespace zyphor::cli {

int run_invoke(startup::Program& program, std::span<char*> args) {
  if (args.empty() || args.size() > 2) {
    std::fputs("usage: zyphor invoke <command> [json-object]\n", stderr);
    return 2;
  }
  const std::string name = args[0];
  Json arguments = Json::object();
  if (args.size() == 2) {
    auto parsed = codec::parse_json<Json>(args[1]);
    if (!parsed) {
      std::fprintf(stderr, "The arguments are not JSON: %s\n", parsed.error().c_str());
      return 2;
    }
    arguments = std::move(*parsed);
    if (!arguments.is_object()) {
      std::fputs("The arguments must be one JSON object, for example {\"planId\":\"ART123\"}\n",
                 stderr);
      return 2;
    }
  }

  // The command runs on this thread: with no window there is nothing to keep
  // responsive, and desktop services such as the clipboard need their calls
  // on the thread that owns them.
  bridge::Reply result = program.dispatcher().call(name, arguments);

  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  std::fprintf(stdout, "%s\n", result->c_str());
  return 0;
}

}  // namespace zyphor::cli
