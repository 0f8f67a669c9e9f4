// TIFF, read from memory through libtiff.

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include <tiffio.h>

#include "modules/share_decode.hpp"

namespace zyphor::modules::share::decode {
namespace {

// Reads TIFF data held in memory through libtiff's client callbacks, first for its size and then
// for its pixels. A MemoryFile carries the read position and the first error text; the callbacks
// receive it as their handle, and the error handler as its user pointer. Both entry points open
// the file afresh through open_tiff, so no position or error passes from inspect_tiff to
// decode_tiff. The MemoryFile must outlive the TIFF handle, because libtiff keeps its address, so
// it is declared first.
struct MemoryFile {
  std::string_view bytes;
  std::uint64_t offset = 0;
  std::string error;
};

// Reads as much as is left and returns that count. In a file of 100 bytes at offset 90, a request
// for 20 copies 10 and moves to 100; the next read returns 0.
tmsize_t tiff_read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  // A seek may leave the offset past the end. This test comes first so that the subtraction below
  // cannot wrap.
  if (size <= 0 || file->offset >= file->bytes.size()) return 0;
  const auto count =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file->bytes.size() - file->offset);
  std::memcpy(buffer, file->bytes.data() + file->offset, count);
  file->offset += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = file->offset;
  else if (whence == SEEK_END)
    base = file->bytes.size();
  // The offset is unsigned, so a backward seek relies on wrapping: -8 from the end of a 100-byte
  // file gives 92. A position past the end is accepted, and tiff_read then returns 0.
  file->offset = base + offset;
  return file->offset;
}

// Nothing to release: the bytes belong to the caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
// Zero tells libtiff that no mapping is available, so it goes through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

// libtiff reports through handlers; keep the first error of this file only
// (the handler is per open file, so concurrent decodes do not mix).
int tiff_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* file = static_cast<MemoryFile*>(user);
  // The first error is usually the cause and later ones its consequences. A nonzero return keeps
  // libtiff from also calling its global handler.
  if (!file->error.empty()) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  file->error = module != nullptr && *module != '\0' ? fmt::format("TIFF: {}: {}", module, text)
                                                     : fmt::format("TIFF: {}", text);
  return 1;
}

// Warnings are dropped, and the nonzero return keeps them from the global handler too.
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The TIFF behind its reader; `file` keeps libtiff's first error.
using TiffHandle = std::unique_ptr<TIFF, decltype(&TIFFClose)>;

std::expected<TiffHandle, std::string> open_tiff(MemoryFile& file) {
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                           &TIFFOpenOptionsFree);
  if (!options) return std::unexpected(std::string("TIFF: out of memory"));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &tiff_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &tiff_warning, &file);
  // No single buffer inside libtiff may be larger than a strip of a picture
  // the budget allows; its own small buffers always fit.
  constexpr tmsize_t kLargestTiffBuffer = 64 * 1024 * 1024;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kLargestTiffBuffer);
  // The "m" in the mode turns off memory mapping, in line with tiff_map.
  TiffHandle tiff(TIFFClientOpenExt("picture", "rm", &file, &tiff_read, &tiff_write, &tiff_seek,
                                    &tiff_close, &tiff_size, &tiff_map, &tiff_unmap, options.get()),
                  &TIFFClose);
  if (!tiff) {
    return std::unexpected(file.error.empty() ? std::string("TIFF: the file does not open")
                                              : file.error);
  }
  return tiff;
}

}  // namespace

std::expected<PictureInfo, std::string> inspect_tiff(std::string_view bytes) {
  MemoryFile file{bytes};
  auto tiff = open_tiff(file);
  if (!tiff) return std::unexpected(tiff.error());
  PictureInfo info{Format::Tiff};
  // TIFFGetField is variadic and writes through these pointers unchecked, so both fields must be
  // 32-bit unsigned integers.
  if (!TIFFGetField(tiff->get(), TIFFTAG_IMAGEWIDTH, &info.width) ||
      !TIFFGetField(tiff->get(), TIFFTAG_IMAGELENGTH, &info.height)) {
    return std::unexpected(std::string("TIFF: the picture size is missing"));
  }
  if (auto sized = check_size(Format::Tiff, info.width, info.height); !sized) {
    return std::unexpected(sized.error());
  }
  // The 32-bit raster, a strip or tile, and the RGBA result.
  info.decode_bytes = per_pixel(info, 4 + 4) + 64 * 1024 * 1024;
  return info;
}

std::expected<RgbaImage, std::string> decode_tiff(std::string_view bytes,
                                                  const PictureInfo& picture) {
  MemoryFile file{bytes};
  auto opened = open_tiff(file);
  if (!opened) return std::unexpected(opened.error());
  TIFF* tiff = opened->get();
  auto failure = [&](std::string_view fallback) {
    return std::unexpected(file.error.empty() ? std::string(fallback) : file.error);
  };
  const std::uint32_t width = picture.width;
  const std::uint32_t height = picture.height;

  // libtiff expects room for 1024 characters here.
  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tiff, reason)) {
    return std::unexpected(
        fmt::format("TIFF: {}", *reason != '\0' ? reason : "the picture cannot be read as RGBA"));
  }

  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  // Asks for the top row first, the order in which the loop below writes; libtiff's plain call
  // starts at the bottom. The final 0 tells it not to stop at the first error.
  if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    return failure("TIFF: the pixels do not decode");
  }

  // libtiff hands out unassociated alpha multiplied in; undo that so every
  // format arrives with straight alpha.
  std::uint16_t extra_count = 0;
  // Will point into memory owned by the open TIFF, so it is not freed here.
  std::uint16_t* extra_kinds = nullptr;
  const bool straight_alpha =
      TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) && extra_count > 0 &&
      extra_kinds[0] == EXTRASAMPLE_UNASSALPHA;

  RgbaImage image = blank(width, height);
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t packed : raster) {
    std::uint32_t r = TIFFGetR(packed), g = TIFFGetG(packed), b = TIFFGetB(packed),
                  a = TIFFGetA(packed);
    // Alpha 0 would divide by zero and 255 changes nothing. With alpha 128, a stored 64 becomes
    // (64 × 255 + 64) / 128 = 128; adding a / 2 rounds to nearest. A stored 130 would give 259,
    // hence the limit of 255.
    if (straight_alpha && a > 0 && a < 255) {
      r = std::min<std::uint32_t>(255, (r * 255 + a / 2) / a);
      g = std::min<std::uint32_t>(255, (g * 255 + a / 2) / a);
      b = std::min<std::uint32_t>(255, (b * 255 + a / 2) / a);
    }
    *out++ = static_cast<std::uint8_t>(r);
    *out++ = static_cast<std::uint8_t>(g);
    *out++ = static_cast<std::uint8_t>(b);
    *out++ = static_cast<std::uint8_t>(a);
  }
  return image;
}
}  // namespace zyphor::modules::share::decode
