#pragma once

#include <cstdint>
#include <string_view>

namespace zyphor::modules::siphash {

struct Key {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-c-d over `bytes`.
std::uint64_t siphash(std::string_view bytes, Key key, int compression_rounds,
                      int finalization_rounds);

// SipHash-1-3: one compression round per 8-byte block, three finalisation
// rounds. The image cache names its files with it, so the value for a given
// input must never change.
std::uint64_t siphash13(std::string_view bytes, Key key = {});

}  // namespace zyphor::modules::siphash
