/*
 * Gives the fuzz targets one temporary folder and one silent log per process, each set up on first
 * use by a function-local static and shared by later calls.
 */
#include "fuzz_support.hpp"

#include <unistd.h>
#include <cstdlib>
#include <string>
#include <system_error>

#include "core/logging.hpp"

namespace zyphor::fuzzing {
namespace {

namespace fs = std::filesystem;

struct Scratch {
  fs::path path;
  Scratch() {
    std::string name = (fs::temp_directory_path() / "zyphor-fuzz-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a string it may change.
    if (::mkdtemp(name.data()) == nullptr) std::abort();
    path = name;
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

Scratch& scratch() {
  static Scratch instance;
  return instance;
}

}  // namespace

const fs::path& scratch_folder() { return scratch().path; }

// With 500, calls 500, 1000 and so on do the emptying. `every` must not be 0, as it is a divisor.
// The folder itself stays, since its path remains in use.
void tidy_scratch_every(std::size_t every) {
  static std::size_t calls = 0;
  if (++calls % every != 0) return;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(scratch_folder(), ignored)) {
    fs::remove_all(entry.path(), ignored);
  }
}

void silence_log() {
  static const bool once = [] {
    logging::init({.console = logging::Console::None});
    return true;
  }();
  (void)once;
}

}  // namespace zyphor::fuzzing
