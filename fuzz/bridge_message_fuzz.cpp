// A message of the page, as the window's transport receives it: read,
// checked, and passed to the real command table, whose arguments are decoded
// by the real codec and whose handlers run on a folder of their own. The
// commands that would fetch a picture from an address in the message are
// read and decoded only up to the network: no fuzz input reaches the
// outside world.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "fuzz_support.hpp"

namespace {

using namespace zyphor;

startup::Program& program() {
  static startup::Program instance(App{.paths = Paths::under(fuzzing::scratch_folder())},
                                   {.workers = 1});
  return instance;
}

bool leaves_the_machine(std::string_view name) {
  static const std::set<std::string_view> names = {
      "download_and_cache_image", "generate_share_image", "save_share_image", "copy_share_image"};
  return names.contains(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::silence_log();
  auto message = bridge::read_message(fuzzing::text_of(data, size), "t");
  if (!message || leaves_the_machine(message->name)) return 0;
  fuzzing::tidy_scratch_every(500);
  auto reply = program().dispatcher().call(message->surface, message->name, message->args);
  (void)reply;
  return 0;
}
