// A picture as the share card takes it: its header read and its card's cost
// checked against the budget, then (for pictures small enough to fuzz
// quickly) decoded by whichever decoder its leading bytes choose and
// written again by the card's PNG encoder.

#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"
#include "modules/share.hpp"

namespace share = zyphor::modules::share;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = zyphor::fuzzing::text_of(data, size);
  auto info = share::inspect_picture(bytes);
  if (!info) return 0;
  // Large pictures only cost time here: their decoding is the same code.
  constexpr std::uint64_t kFuzzedCost = 16 * 1024 * 1024;
  if (share::card_cost(*info) > kFuzzedCost) return 0;
  auto picture = share::decode_picture(bytes);
  if (!picture) return 0;
  if (picture->width != info->width || picture->height != info->height ||
      picture->pixels.size() != std::size_t{info->width} * info->height * 4) {
    __builtin_trap();  // the header and the pixels disagree
  }
  auto png = share::encode_png(std::move(*picture));
  if (!png) __builtin_trap();
  return 0;
}
