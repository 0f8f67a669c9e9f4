#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services.hpp"

// Pictures in every format a face picture may come in, written by the
// formats' own libraries (not by the code under test), and an independent
// PNG reader for checking what the program writes.
namespace zyphor::testing {

using platform::RgbaImage;

// A picture whose every pixel differs from its neighbours.
RgbaImage gradient(std::uint32_t width, std::uint32_t height, std::uint8_t alpha = 255);
RgbaImage solid(std::uint32_t width, std::uint32_t height, std::uint8_t r, std::uint8_t g,
                std::uint8_t b, std::uint8_t a = 255);

std::string png_bytes(const RgbaImage& image);                     // libspng
std::string jpeg_bytes(const RgbaImage& image, int quality = 95);  // stb_image_write
std::string webp_bytes(const RgbaImage& image);                    // libwebp, lossless
std::string tiff_bytes(const RgbaImage& image);                    // libtiff, straight alpha
std::string exr_bytes(const RgbaImage& image);                     // OpenEXR, half floats
// A 2 × 1 GIF: one red and one blue pixel.
std::string two_pixel_gif();
// A valid PNG whose header announces `width` × `height` pixels, with the one
// pixel of data a 1 × 1 picture has.
std::string png_announcing(std::uint32_t width, std::uint32_t height);

// Decodes a PNG with libspng, checking every chunk's CRC and the zlib
// checksum; fails the calling test when the file is not valid.
RgbaImage read_png(const std::string& bytes);

std::string base64_decode(const std::string& text);

// The build tree, where the build puts resources/fonts/NotoSansSC-Regular.ttf.
std::filesystem::path build_resource_dir();

}  // namespace zyphor::testing
