// The test-only half of the picture helpers: reading back what the program
// wrote, which reports failures to the running test.
#include "support/pictures.hpp"

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>
#include <spng.h>

namespace zyphor::testing {

// A bad header yields an empty image, while a failed decode still returns one of the announced
// size; both mark the test as failed without stopping it.
RgbaImage read_png(const std::string& bytes) {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
  spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
  spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  spng_ihdr header{};
  if (int error = spng_get_ihdr(ctx.get(), &header); error != 0) {
    ADD_FAILURE() << "not a PNG: " << spng_strerror(error);
    return {};
  }
  // These two checks pin the stored format, since the decoder below would convert other PNG
  // layouts to RGBA8 without complaint.
  EXPECT_EQ(header.bit_depth, 8);
  EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  RgbaImage image{header.width, header.height, {}};
  std::size_t size = 0;
  spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
  image.pixels.resize(size);
  if (int error = spng_decode_image(ctx.get(), image.pixels.data(), size, SPNG_FMT_RGBA8, 0);
      error != 0) {
    ADD_FAILURE() << "the PNG does not decode: " << spng_strerror(error);
  }
  return image;
}

// Decoding stops at the first '='; any other character outside the alphabet, line breaks included,
// throws.
std::string base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) throw std::runtime_error("not Base64");
    buffer = buffer << 6 | static_cast<std::uint32_t>(v);
    bits += 6;
    // Six bits come in per character and a byte leaves once eight are held. For "TWFu", 'T' (19)
    // and 'W' (22) make 1238 in 12 bits; shifted right by 4 that is 77, 'M', and 4 bits stay for
    // the next byte.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

std::filesystem::path build_resource_dir() {
  return std::filesystem::path(ZYPHOR_EXECUTABLE).parent_path();
}

}  // namespace zyphor::testing
