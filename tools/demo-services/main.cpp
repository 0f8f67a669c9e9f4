// The substitute game services: answers every request of the program's
// game-service clients on one loopback origin, from generated data, so the
// program can run and be tested without the game's servers.
//
//   demo-services [--port N] [--face-plan-uid UID] [--player-uid UID] [--verbose]
//
// Prints "listening on http://127.0.0.1:PORT" once it accepts connections.

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include <httplib.h>

#include "routes.hpp"

namespace {

int usage(const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "demo-services: %s\n", problem);
  std::fputs(
      "usage: demo-services [--port N] [--face-plan-uid UID] [--player-uid UID] [--verbose]\n"
      "  --port N   the loopback port to listen on; 0 (the default) picks a free one\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  zyphor::demo::Options options;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--port") {
      const char* text = value();
      if (text == nullptr) return usage("--port needs a number");
      std::string_view digits(text);
      auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
      if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
          port < 0 || port > 65535) {
        return usage("--port must be a number from 0 to 65535");
      }
    } else if (arg == "--face-plan-uid") {
      const char* text = value();
      if (text == nullptr || *text == '\0') return usage("--face-plan-uid needs a value");
      options.face_plan_uid = text;
    } else if (arg == "--player-uid") {
      const char* text = value();
      if (text == nullptr || *text == '\0') return usage("--player-uid needs a value");
      options.player_uid = text;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--help" || arg == "-h") {
      usage(nullptr);
      std::fputs(zyphor::demo::usage_text().c_str(), stderr);
      return 0;
    } else {
      return usage(("unknown argument " + std::string(arg)).c_str());
    }
  }

  httplib::Server server;
  // A reused connection would otherwise wait on delayed acknowledgements
  // between the answer's header and body writes.
  server.set_tcp_nodelay(true);
  zyphor::demo::install_routes(server, options);
  if (port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0) {
      std::fputs("demo-services: cannot listen on any loopback port\n", stderr);
      return 1;
    }
  } else if (!server.bind_to_port("127.0.0.1", port)) {
    std::fprintf(stderr, "demo-services: cannot listen on 127.0.0.1:%d (is it in use?)\n", port);
    return 1;
  }
  std::printf("listening on http://127.0.0.1:%d\n", port);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
