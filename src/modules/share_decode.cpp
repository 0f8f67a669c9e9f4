// Face pictures arrive in whatever format the picture host serves; the
// format is taken from the leading bytes, never from the URL.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

// stb_image's implementation is in share_stb.cpp.
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <webp/decode.h>
#include <webp/demux.h>

#include <tiffio.h>

#include <IexBaseExc.h>
#include <ImfArray.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>

#include "modules/share.hpp"

namespace zyphor::modules::share {
namespace {

using Format = PictureFormat;

bool starts_with(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

std::optional<Format> sniff(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x89PNG\r\n\x1a\n"sv)) return Format::Png;
  if (starts_with(bytes, "\xff\xd8\xff"sv)) return Format::Jpeg;
  if (starts_with(bytes, "GIF87a"sv) || starts_with(bytes, "GIF89a"sv)) return Format::Gif;
  if (bytes.size() >= 12 && starts_with(bytes, "RIFF"sv) && bytes.substr(8, 4) == "WEBP"sv) {
    return Format::WebP;
  }
  if (starts_with(bytes, "II*\0"sv) || starts_with(bytes, "MM\0*"sv) ||
      starts_with(bytes, "II+\0"sv) || starts_with(bytes, "MM\0+"sv)) {
    return Format::Tiff;
  }
  if (starts_with(bytes, "\x76\x2f\x31\x01"sv)) return Format::OpenExr;
  return std::nullopt;
}

std::string_view format_name(Format format) {
  switch (format) {
    case Format::Png:
      return "PNG";
    case Format::Jpeg:
      return "JPEG";
    case Format::Gif:
      return "GIF";
    case Format::WebP:
      return "WebP";
    case Format::Tiff:
      return "TIFF";
    case Format::OpenExr:
      return "OpenEXR";
  }
  return "picture";
}

std::uint32_t big_endian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// A size with no pixels, or a product of the dimensions that passes what 64
// bits can count once multiplied by a pixel's bytes, cannot be decoded.
std::expected<void, std::string> check_size(Format format, std::uint64_t width,
                                            std::uint64_t height) {
  if (width == 0 || height == 0) {
    return std::unexpected(
        fmt::format("{}: the picture has no pixels ({}×{})", format_name(format), width, height));
  }
  return {};
}

RgbaImage blank(std::uint32_t width, std::uint32_t height) {
  return RgbaImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
}

// The decoders' buffers are estimated from what each allocates while it
// works (measured on large pictures with the process's peak): the bytes of
// each buffer per pixel, with the 8-bit RGBA result counted too.
std::uint64_t per_pixel(const PictureInfo& info, std::uint64_t bytes) {
  // Far past any budget, and small enough that sums of a few cannot wrap.
  constexpr std::uint64_t kCountless = std::uint64_t{1} << 40;
  return std::min(std::uint64_t{info.width} * info.height, kCountless) * bytes;
}

// ---- headers ------------------------------------------------------------------

// IHDR: width, height, bit depth and colour type, right after the signature.
std::expected<PictureInfo, std::string> inspect_png(std::string_view bytes) {
  if (bytes.size() < 33)
    return std::unexpected(std::string("PNG: the file ends inside its header"));
  if (bytes.substr(12, 4) != "IHDR") {
    return std::unexpected(std::string("PNG: the file does not begin with its header chunk"));
  }
  PictureInfo info{Format::Png, big_endian(bytes, 16, 4), big_endian(bytes, 20, 4)};
  if (auto sized = check_size(Format::Png, info.width, info.height); !sized) {
    return std::unexpected(sized.error());
  }
  // stb_image copies an empty IDAT chunk that comes before any picture data
  // from a null pointer (found by the picture fuzz target): no encoder
  // writes one, and such a file is refused here rather than read that way.
  for (std::size_t at = 8; at + 8 <= bytes.size();) {
    const std::uint32_t length = big_endian(bytes, at, 4);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (type == "IDAT") {
      if (length == 0) {
        return std::unexpected(
            std::string("PNG: an empty IDAT chunk comes before the picture data"));
      }
      break;
    }
    if (type == "IEND") break;
    at += std::size_t{12} + length;
  }
  const std::uint64_t depth = static_cast<std::uint8_t>(bytes[24]);
  std::uint64_t channels = 0;
  switch (static_cast<std::uint8_t>(bytes[25])) {
    case 0:
      channels = 1;
      break;
    case 2:
      channels = 3;
      break;
    case 3:
      channels = 4;  // the palette's colours, with transparency
      break;
    case 4:
      channels = 2;
      break;
    case 6:
      channels = 4;
      break;
    default:
      return std::unexpected(fmt::format("PNG: unknown colour type {}",
                                         static_cast<int>(static_cast<std::uint8_t>(bytes[25]))));
  }
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) {
    return std::unexpected(fmt::format("PNG: unknown bit depth {}", depth));
  }
  // The inflated rows and the unfiltered picture at their sample size, held
  // together; then the unfiltered picture and its RGBA (and, for 16 bits,
  // 8-bit) conversion; then the result and the copy made of it.
  const std::uint64_t sample_bytes = depth == 16 ? 2 : 1;
  const std::uint64_t rows = per_pixel(info, channels * sample_bytes) + info.height;
  const std::uint64_t unfiltered = per_pixel(info, channels * sample_bytes);
  const std::uint64_t converted = per_pixel(info, 4 * sample_bytes);
  info.decode_bytes = bytes.size() + std::max({rows + unfiltered, unfiltered + converted,
                                               converted + per_pixel(info, 4)});
  return info;
}

// The logical screen, which every frame is drawn on.
std::expected<PictureInfo, std::string> inspect_gif(std::string_view bytes) {
  if (bytes.size() < 13)
    return std::unexpected(std::string("GIF: the file ends inside its header"));
  const auto little = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      static_cast<std::uint8_t>(bytes[at + 1]) << 8);
  };
  PictureInfo info{Format::Gif, little(6), little(8)};
  if (auto sized = check_size(Format::Gif, info.width, info.height); !sized) {
    return std::unexpected(sized.error());
  }
  // The frame, the background and the history of which pixels were drawn,
  // then the copy of the frame.
  info.decode_bytes = per_pixel(info, 4 + 4 + 1 + 4);
  return info;
}

// stb_image, as Debian ships it, builds each Huffman table from the code
// counts its DHT segment declares without checking that they add up to at
// most 256, and then writes past the table: a picture could overwrite the
// rest of the decoder's state, its function pointers included (found by the
// picture fuzz target). So every place where stb_image could read a DHT
// segment is checked first, read the way it reads it: segments by their
// lengths, anything between them passed over up to the next 0xFF, bytes
// past the end read as zeros, and within a scan's data every 0xFF that is
// not a stuffed zero or a restart taken for a marker.
std::expected<void, std::string> check_huffman_tables(std::string_view bytes) {
  const std::size_t size = bytes.size();
  const auto byte = [&](std::size_t at) -> std::uint8_t {
    return at < size ? static_cast<std::uint8_t>(bytes[at]) : 0;
  };
  const auto standalone = [](std::uint8_t marker) {
    return marker == 0x00 || marker == 0x01 || marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7);
  };
  std::size_t at = 2;
  while (at + 1 < size) {
    if (byte(at) != 0xff) {
      ++at;
      continue;
    }
    std::size_t m = at + 1;
    while (m < size && byte(m) == 0xff) ++m;  // fill bytes
    if (m >= size) return {};
    const std::uint8_t marker = byte(m);
    if (marker == 0xd9) return {};
    if (standalone(marker)) {
      at = m + 1;
      continue;
    }
    const std::size_t length = std::size_t{byte(m + 1)} << 8 | byte(m + 2);
    if (marker == 0xc4) {
      std::int64_t left = static_cast<std::int64_t>(length) - 2;
      for (std::size_t table = m + 3; left > 0 && table < size;) {
        const std::uint8_t kind = byte(table);
        if (kind >> 4 > 1 || (kind & 15) > 3) break;  // stb_image refuses the segment
        std::size_t codes = 0;
        for (std::size_t i = 1; i <= 16; ++i) codes += byte(table + i);
        if (codes > 256) {
          return std::unexpected(
              fmt::format("JPEG: a Huffman table declares {} codes, more than 256", codes));
        }
        table += 17 + codes;
        left -= static_cast<std::int64_t>(17 + codes);
      }
    }
    at = m + 1 + length;
    if (marker == 0xda) {
      while (at + 1 < size && !(byte(at) == 0xff && byte(at + 1) != 0x00 &&
                                !(byte(at + 1) >= 0xd0 && byte(at + 1) <= 0xd7))) {
        ++at;
      }
    }
  }
  return {};
}

// The frame header (SOFn) gives the size, the components and whether the
// picture is progressive, which keeps every coefficient until the end.
std::expected<PictureInfo, std::string> inspect_jpeg(std::string_view bytes) {
  if (auto tables = check_huffman_tables(bytes); !tables) return std::unexpected(tables.error());
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<std::uint8_t>(bytes[at]) != 0xff) {
      return std::unexpected(fmt::format("JPEG: no marker at byte {}", at));
    }
    const auto marker = static_cast<std::uint8_t>(bytes[at + 1]);
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      at += 2;
      continue;
    }
    if (marker == 0xda || marker == 0xd9) break;  // the image data, or the end, before a frame
    const std::size_t length = big_endian(bytes, at + 2, 2);
    const bool frame =
        marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (length < 8 || at + 2 + length > bytes.size()) break;
      PictureInfo info{Format::Jpeg, big_endian(bytes, at + 7, 2), big_endian(bytes, at + 5, 2)};
      if (auto sized = check_size(Format::Jpeg, info.width, info.height); !sized) {
        return std::unexpected(sized.error());
      }
      const std::uint64_t components = static_cast<std::uint8_t>(bytes[at + 9]);
      const bool progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
      // Each component's plane (rounded up to whole blocks), its coefficients
      // when progressive, and the RGBA result; then the result and its copy.
      const PictureInfo padded{Format::Jpeg, (info.width + 15) / 16 * 16,
                               (info.height + 15) / 16 * 16};
      const std::uint64_t planes = per_pixel(padded, components * (progressive ? 3 : 1));
      info.decode_bytes = std::max(planes + per_pixel(info, 4), per_pixel(info, 8));
      return info;
    }
    at += 2 + length;
  }
  return std::unexpected(std::string("JPEG: the file has no frame header"));
}

std::string webp_status_text(VP8StatusCode status);

std::expected<PictureInfo, std::string> inspect_webp(std::string_view bytes) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status =
      WebPGetFeatures(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(webp_status_text(status));
  if (!features.has_animation) {
    PictureInfo info{Format::WebP, static_cast<std::uint32_t>(features.width),
                     static_cast<std::uint32_t>(features.height)};
    if (auto sized = check_size(Format::WebP, info.width, info.height); !sized) {
      return std::unexpected(sized.error());
    }
    // Lossless pictures are decoded into a 32-bit buffer of their own first.
    info.decode_bytes = per_pixel(info, 4 + 4 + 1);
    return info;
  }
  // An animation shows its first frame, composed on its canvas.
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux == nullptr) return std::unexpected(std::string("WebP: invalid animation container"));
  PictureInfo info{Format::WebP, WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH),
                   WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)};
  WebPDemuxDelete(demux);
  if (auto sized = check_size(Format::WebP, info.width, info.height); !sized) {
    return std::unexpected(sized.error());
  }
  // The canvas, the canvas before the frame, the frame itself, its copy.
  info.decode_bytes = per_pixel(info, 4 * 4 + 1);
  return info;
}

// ---- PNG, JPEG, GIF ---------------------------------------------------------

std::expected<RgbaImage, std::string> decode_with_stb(std::string_view bytes,
                                                      const PictureInfo& info) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(fmt::format("{}: the file is too large", format_name(info.format)));
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(data, static_cast<int>(bytes.size()), &width, &height, &channels, 4),
      &stbi_image_free);
  if (!pixels) {
    // stb_image keeps its last reason per thread and may set none.
    const char* reason = stbi_failure_reason();
    return std::unexpected(
        fmt::format("{}: {}", format_name(info.format),
                    reason != nullptr && *reason != '\0' ? reason : "the picture data is damaged"));
  }
  if (static_cast<std::uint32_t>(width) != info.width ||
      static_cast<std::uint32_t>(height) != info.height) {
    return std::unexpected(fmt::format("{}: the picture is {}×{}, not the {}×{} of its header",
                                       format_name(info.format), width, height, info.width,
                                       info.height));
  }
  RgbaImage image = blank(info.width, info.height);
  std::memcpy(image.pixels.data(), pixels.get(), image.pixels.size());
  return image;
}

// ---- WebP ---------------------------------------------------------------------

std::string webp_status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "ok";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "WebP: out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "WebP: invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "WebP: corrupt bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "WebP: unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "WebP: decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "WebP: decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "WebP: the file ends too early";
  }
  return fmt::format("WebP: error {}", static_cast<int>(status));
}

std::expected<RgbaImage, std::string> decode_webp_animation(std::string_view bytes) {
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options))
    return std::unexpected(std::string("WebP: library version mismatch"));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&data, &options), &WebPAnimDecoderDelete);
  if (!decoder) return std::unexpected(std::string("WebP: invalid animation"));
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) {
    return std::unexpected(std::string("WebP: invalid animation"));
  }
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
    return std::unexpected(std::string("WebP: the first frame does not decode"));
  }
  RgbaImage image = blank(info.canvas_width, info.canvas_height);
  std::memcpy(image.pixels.data(), frame, image.pixels.size());
  return image;
}

std::expected<RgbaImage, std::string> decode_webp(std::string_view bytes,
                                                  const PictureInfo& picture) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    return std::unexpected(std::string("WebP: library version mismatch"));
  VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) return std::unexpected(webp_status_text(status));
  if (config.input.has_animation) return decode_webp_animation(bytes);
  RgbaImage image = blank(picture.width, picture.height);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(image.width * 4);
  config.output.u.RGBA.size = image.pixels.size();
  status = WebPDecode(data, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected(webp_status_text(status));
  return image;
}

// ---- TIFF -----------------------------------------------------------------------

struct MemoryFile {
  std::string_view bytes;
  std::uint64_t offset = 0;
  std::string error;
};

tmsize_t tiff_read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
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
  file->offset = base + offset;
  return file->offset;
}

int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

// libtiff reports through handlers; keep the first error of this file only
// (the handler is per open file, so concurrent decodes do not mix).
int tiff_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* file = static_cast<MemoryFile*>(user);
  if (!file->error.empty()) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  file->error = module != nullptr && *module != '\0' ? fmt::format("TIFF: {}: {}", module, text)
                                                     : fmt::format("TIFF: {}", text);
  return 1;
}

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
  TiffHandle tiff(TIFFClientOpenExt("picture", "rm", &file, &tiff_read, &tiff_write, &tiff_seek,
                                    &tiff_close, &tiff_size, &tiff_map, &tiff_unmap, options.get()),
                  &TIFFClose);
  if (!tiff) {
    return std::unexpected(file.error.empty() ? std::string("TIFF: the file does not open")
                                              : file.error);
  }
  return tiff;
}

std::expected<PictureInfo, std::string> inspect_tiff(std::string_view bytes) {
  MemoryFile file{bytes};
  auto tiff = open_tiff(file);
  if (!tiff) return std::unexpected(tiff.error());
  PictureInfo info{Format::Tiff};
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

  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tiff, reason)) {
    return std::unexpected(
        fmt::format("TIFF: {}", *reason != '\0' ? reason : "the picture cannot be read as RGBA"));
  }

  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    return failure("TIFF: the pixels do not decode");
  }

  // libtiff hands out unassociated alpha multiplied in; undo that so every
  // format arrives with straight alpha.
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_kinds = nullptr;
  const bool straight_alpha =
      TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) && extra_count > 0 &&
      extra_kinds[0] == EXTRASAMPLE_UNASSALPHA;

  RgbaImage image = blank(width, height);
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t packed : raster) {
    std::uint32_t r = TIFFGetR(packed), g = TIFFGetG(packed), b = TIFFGetB(packed),
                  a = TIFFGetA(packed);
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

// ---- OpenEXR ----------------------------------------------------------------------

class MemoryStream final : public Imf::IStream {
 public:
  explicit MemoryStream(std::string_view bytes) : Imf::IStream("picture"), bytes_(bytes) {}

  bool read(char c[], int n) override {
    // A file may seek anywhere (its offset tables say where its pieces are):
    // the position is checked on its own, so a huge one cannot wrap around.
    if (n < 0 || position_ > bytes_.size() ||
        static_cast<std::uint64_t>(n) > bytes_.size() - position_) {
      throw Iex::InputExc("the OpenEXR file ends too early");
    }
    std::memcpy(c, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += static_cast<std::uint64_t>(n);
    return position_ < bytes_.size();
  }
  std::uint64_t tellg() override { return position_; }
  void seekg(std::uint64_t position) override { position_ = position; }

 private:
  std::string_view bytes_;
  std::uint64_t position_ = 0;
};

// Linear light in 0..1 to 8 bits, rounded; out-of-range values and NaN are
// clamped (NaN to 0).
std::uint8_t to_byte(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 1.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

// The data window of the file's header.
std::expected<PictureInfo, std::string> inspect_exr(std::string_view bytes) {
  try {
    MemoryStream stream(bytes);
    Imf::RgbaInputFile input(stream, 0);
    const auto& window = input.dataWindow();
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::uint32_t>::max() ||
        height > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(fmt::format("OpenEXR: invalid data window {}×{}", width, height));
    }
    PictureInfo info{Format::OpenExr, static_cast<std::uint32_t>(width),
                     static_cast<std::uint32_t>(height)};
    // Four half floats per pixel, then the RGBA result.
    info.decode_bytes = per_pixel(info, 8 + 4);
    return info;
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("OpenEXR: {}", error.what()));
  }
}

std::expected<RgbaImage, std::string> decode_exr(std::string_view bytes) {
  try {
    MemoryStream stream(bytes);
    // Decoded on the command's own thread; no pool of OpenEXR workers.
    Imf::RgbaInputFile input(stream, 0);
    const auto& window = input.dataWindow();
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    Imf::Array2D<Imf::Rgba> pixels(height, width);
    input.setFrameBuffer(&pixels[0][0] - window.min.x - std::ptrdiff_t{window.min.y} * width, 1,
                         static_cast<std::size_t>(width));
    input.readPixels(window.min.y, window.max.y);

    RgbaImage image = blank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    std::uint8_t* out = image.pixels.data();
    for (std::int64_t y = 0; y < height; ++y) {
      for (std::int64_t x = 0; x < width; ++x) {
        const Imf::Rgba& pixel = pixels[y][x];
        *out++ = to_byte(pixel.r);
        *out++ = to_byte(pixel.g);
        *out++ = to_byte(pixel.b);
        *out++ = to_byte(pixel.a);
      }
    }
    return image;
  } catch (const std::exception& error) {
    return std::unexpected(fmt::format("OpenEXR: {}", error.what()));
  }
}

}  // namespace

std::expected<PictureInfo, std::string> inspect_picture(std::string_view bytes) {
  auto format = sniff(bytes);
  if (!format) {
    return std::unexpected(std::string(
        "The image format could not be determined (not PNG, JPEG, GIF, WebP, TIFF or OpenEXR)"));
  }
  switch (*format) {
    case Format::Png:
      return inspect_png(bytes);
    case Format::Jpeg:
      return inspect_jpeg(bytes);
    case Format::Gif:
      return inspect_gif(bytes);
    case Format::WebP:
      return inspect_webp(bytes);
    case Format::Tiff:
      return inspect_tiff(bytes);
    case Format::OpenExr:
      return inspect_exr(bytes);
  }
  return std::unexpected(std::string("The image format could not be determined"));
}

std::uint64_t card_cost(const PictureInfo& picture) {
  const std::uint64_t width = std::max(picture.width, kMinCardWidth);
  const std::uint64_t height = std::uint64_t{picture.height} + kFooterHeight;
  const std::uint64_t card = std::min(width * height, std::uint64_t{1} << 40) * 4;
  // Drawing: the picture and the card. Encoding: the card and its filtered
  // rows, then the rows and their compressed form (at worst a little larger),
  // then that and the file.
  const std::uint64_t drawing = per_pixel(picture, 4) + card;
  const std::uint64_t encoding = 2 * (card + height) + card / 64;
  return std::max({picture.decode_bytes, drawing, encoding});
}

std::expected<RgbaImage, std::string> decode_picture(std::string_view bytes, std::uint64_t budget) {
  auto info = inspect_picture(bytes);
  if (!info) return std::unexpected(info.error());
  if (info->decode_bytes > budget) {
    return std::unexpected(
        fmt::format("Memory limit exceeded: decoding a {}×{} picture needs more than {} bytes",
                    info->width, info->height, budget));
  }
  std::expected<RgbaImage, std::string> decoded = std::unexpected(std::string());
  switch (info->format) {
    case Format::Png:
    case Format::Jpeg:
    case Format::Gif:
      decoded = decode_with_stb(bytes, *info);
      break;
    case Format::WebP:
      decoded = decode_webp(bytes, *info);
      break;
    case Format::Tiff:
      decoded = decode_tiff(bytes, *info);
      break;
    case Format::OpenExr:
      decoded = decode_exr(bytes);
      break;
  }
  // Every failure names its reason, even where a decoder gave none.
  if (!decoded && decoded.error().empty()) {
    decoded =
        std::unexpected(fmt::format("{}: the picture data is damaged", format_name(info->format)));
  }
  return decoded;
}

}  // namespace zyphor::modules::share
