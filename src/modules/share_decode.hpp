// What the picture decoders share: one file per format (share_decode_*.cpp)
// reads its header into a PictureInfo and decodes its pixels; the helpers
// below are theirs alone.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "modules/share.hpp"

namespace zyphor::modules::share::decode {

using Format = PictureFormat;

std::string_view format_name(Format format);

// An unsigned number of `count` bytes, most significant first.
std::uint32_t big_endian(std::string_view bytes, std::size_t at, int count);

// A size with no pixels cannot be decoded.
std::expected<void, std::string> check_size(Format format, std::uint64_t width,
                                            std::uint64_t height);

// A black, transparent picture of the given size.
RgbaImage blank(std::uint32_t width, std::uint32_t height);

// The decoders' buffers are estimated from what each allocates while it
// works (measured on large pictures with the process's peak): the bytes of
// each buffer per pixel, with the 8-bit RGBA result counted too.
std::uint64_t per_pixel(const PictureInfo& info, std::uint64_t bytes);

// Headers.
std::expected<PictureInfo, std::string> inspect_png(std::string_view bytes);
std::expected<PictureInfo, std::string> inspect_gif(std::string_view bytes);
std::expected<PictureInfo, std::string> inspect_jpeg(std::string_view bytes);
std::expected<PictureInfo, std::string> inspect_webp(std::string_view bytes);
std::expected<PictureInfo, std::string> inspect_tiff(std::string_view bytes);
std::expected<PictureInfo, std::string> inspect_exr(std::string_view bytes);

// Pixels. stb_image decodes PNG, JPEG and GIF alike.
std::expected<RgbaImage, std::string> decode_with_stb(std::string_view bytes,
                                                      const PictureInfo& info);
std::expected<RgbaImage, std::string> decode_webp(std::string_view bytes,
                                                  const PictureInfo& picture);
std::expected<RgbaImage, std::string> decode_tiff(std::string_view bytes,
                                                  const PictureInfo& picture);
std::expected<RgbaImage, std::string> decode_exr(std::string_view bytes);

}  // namespace zyphor::modules::share::decode
