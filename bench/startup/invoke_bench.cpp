// How long one `zyphor invoke` takes from exec to exit, for a trivial
// command and for one that reads a file, next to the bare C program linked
// to the same libraries. The goal: a trivial invoke under 25 ms wall, close
// to the bare program, however heavy the window's own libraries are.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "support/temp_dir.hpp"

extern char** environ;

namespace {

// Runs the program once with its output thrown away; false when it fails.
bool run_once(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void run(benchmark::State& state, const std::vector<std::string>& argv) {
  zyphor::testing::TempDir home;
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
  for (auto _ : state) {
    if (!run_once(argv)) {
      state.SkipWithError("the program failed");
      return;
    }
  }
}

void BM_BareMainWithTheSameLibraries(benchmark::State& state) { run(state, {ZYPHOR_BARE_MAIN}); }
BENCHMARK(BM_BareMainWithTheSameLibraries)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InvokeHasServerDecorations(benchmark::State& state) {
  run(state, {ZYPHOR_EXECUTABLE, "invoke", "has_server_decorations"});
}
BENCHMARK(BM_InvokeHasServerDecorations)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InvokeGetSettings(benchmark::State& state) {
  run(state, {ZYPHOR_EXECUTABLE, "invoke", "get_settings"});
}
BENCHMARK(BM_InvokeGetSettings)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
