/*
 * Starts the demo services as a child process and learns their address from the line they print.
 * Port 0 leaves the choice of a free port to the system, so that line is the only source of the
 * URL. The constructor returns once the child is ready or throws, and the destructor stops it.
 */
#include "support/demo_services.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace zyphor::testing {

DemoServices::DemoServices(const std::vector<std::string>& extra_args) {
  std::vector<std::string> args{ZYPHOR_DEMO_SERVICES, "--port", "0"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  // These pointers refer into args, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    throw std::runtime_error("cannot start demo-services");
  }

  // The one line it prints once it accepts connections.
  std::string line;
  while (line.find('\n') == std::string::npos) {
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, 10'000) <= 0) break;
    char buffer[256];
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    // End of input is seen if the child exits early, because the parent has closed its own write
    // end.
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  const std::string prefix = "listening on ";
  // A constructor that throws gets no destructor call, so the child is stopped and reaped here.
  if (!line.starts_with(prefix) || line.find('\n') == std::string::npos) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("demo-services did not report its address: " + line);
  }
  url_ = line.substr(prefix.size(), line.find('\n') - prefix.size());
}

DemoServices::~DemoServices() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace zyphor::testing
