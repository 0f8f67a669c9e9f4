/*
 * Turns a byte string and a two-part key into a 64-bit hash. The key seeds four 64-bit words, each
 * whole 8-byte block is mixed into them in order, and one last block carries the leftover bytes
 * and the length. Closing rounds then stir the words before they are folded into one value, so a
 * change to a constant, a rotation or the order of steps changes the results.
 */
#include "modules/siphash.hpp"

#include <bit>
#include <cstddef>

namespace zyphor::modules::siphash {
namespace {

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t block, int rounds) {
    v3 ^= block;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= block;
  }
};

// Blocks are read little-endian whatever the machine, so file names are the
// same everywhere.
std::uint64_t load_le(const unsigned char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

}  // namespace

std::uint64_t siphash(std::string_view bytes, Key key, int compression_rounds,
                      int finalization_rounds) {
  State s{
      key.k0 ^ 0x736f6d6570736575ULL,
      key.k1 ^ 0x646f72616e646f6dULL,
      key.k0 ^ 0x6c7967656e657261ULL,
      key.k1 ^ 0x7465646279746573ULL,
  };
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t length = bytes.size();
  const std::size_t whole = length - length % 8;
  for (std::size_t offset = 0; offset < whole; offset += 8)
    s.compress(load_le(data + offset, 8), compression_rounds);

  // The top byte is the length modulo 256 and the bytes below are the 0 to 7 left over: 11 bytes
  // put 11 on top of the last three. Lengths divisible by 8, zero included, still get this block.
  const std::uint64_t last =
      (std::uint64_t{length & 0xff} << 56) | load_le(data + whole, length % 8);
  s.compress(last, compression_rounds);

  s.v2 ^= 0xff;
  for (int i = 0; i < finalization_rounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t siphash13(std::string_view bytes, Key key) { return siphash(bytes, key, 1, 3); }

}  // namespace zyphor::modules::siphash
