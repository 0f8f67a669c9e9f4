// Face pictures arrive in whatever format the picture host serves; the
// format is taken from the leading bytes, never from the URL.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <exception>
#include <limits>

#include <fmt/format.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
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

enum class Format { Png, Jpeg, Gif, WebP, Tiff, OpenExr, Unknown };

bool starts_with(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

Format sniff(std::string_view bytes) {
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
  return Format::Unknown;
}

// The memory a picture needs while it is decoded: the decoder's own buffer
// (`bytes_per_pixel` wide) and the 8-bit RGBA result, whichever is larger.
std::expected<void, std::string> check_budget(std::uint64_t width, std::uint64_t height,
                                              std::uint64_t bytes_per_pixel, std::uint64_t budget) {
  if (width == 0 || height == 0) {
    return std::unexpected(fmt::format("the picture has no pixels ({}×{})", width, height));
  }
  const std::uint64_t per_pixel = std::max<std::uint64_t>(bytes_per_pixel, 4);
  // Dimensions come from 32-bit fields, so the product cannot overflow 64 bits
  // before the multiplication by the (small) pixel size is checked.
  const std::uint64_t pixels = width * height;
  if (pixels > budget / per_pixel) {
    return std::unexpected(
        fmt::format("Memory limit exceeded: decoding a {}×{} picture needs more than {} bytes",
                    width, height, budget));
  }
  return {};
}

RgbaImage blank(std::uint32_t width, std::uint32_t height) {
  return RgbaImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
}

// ---- PNG, JPEG, GIF ---------------------------------------------------------

std::expected<RgbaImage, std::string> decode_with_stb(std::string_view bytes,
                                                      std::uint64_t budget) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::unexpected(std::string("the picture file is too large"));
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
    return std::unexpected(std::string(stbi_failure_reason()));
  }
  const int sample_bytes = stbi_is_16_bit_from_memory(data, length) ? 2 : 1;
  if (auto fits =
          check_budget(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                       static_cast<std::uint64_t>(channels * sample_bytes), budget);
      !fits) {
    return std::unexpected(fits.error());
  }
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
      stbi_load_from_memory(data, length, &width, &height, &channels, 4), &stbi_image_free);
  if (!pixels) return std::unexpected(std::string(stbi_failure_reason()));
  RgbaImage image = blank(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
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

// An animation shows its first frame, composed on its canvas.
std::expected<RgbaImage, std::string> decode_webp_animation(std::string_view bytes,
                                                            std::uint64_t budget) {
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options))
    return std::unexpected(std::string("WebP: library version mismatch"));
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  // The canvas size is in the header; check it before the decoder allocates.
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux == nullptr) return std::unexpected(std::string("WebP: invalid animation container"));
  const std::uint32_t canvas_width = WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH);
  const std::uint32_t canvas_height = WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT);
  WebPDemuxDelete(demux);
  if (auto fits = check_budget(canvas_width, canvas_height, 8, budget); !fits) {
    return std::unexpected(fits.error());
  }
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

std::expected<RgbaImage, std::string> decode_webp(std::string_view bytes, std::uint64_t budget) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    return std::unexpected(std::string("WebP: library version mismatch"));
  VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) return std::unexpected(webp_status_text(status));
  if (config.input.has_animation) return decode_webp_animation(bytes, budget);
  if (auto fits = check_budget(static_cast<std::uint64_t>(config.input.width),
                               static_cast<std::uint64_t>(config.input.height), 4, budget);
      !fits) {
    return std::unexpected(fits.error());
  }
  RgbaImage image = blank(static_cast<std::uint32_t>(config.input.width),
                          static_cast<std::uint32_t>(config.input.height));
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

std::expected<RgbaImage, std::string> decode_tiff(std::string_view bytes, std::uint64_t budget) {
  MemoryFile file{bytes};
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                           &TIFFOpenOptionsFree);
  if (!options) return std::unexpected(std::string("TIFF: out of memory"));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), &tiff_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), &tiff_warning, &file);
  // No single buffer inside libtiff may exceed the budget either (with room
  // for the small buffers it always needs, so a tiny budget still works).
  constexpr std::uint64_t kLibtiffWorkspace = 1024 * 1024;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(),
                                      static_cast<tmsize_t>(std::max(budget, kLibtiffWorkspace)));
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(
      TIFFClientOpenExt("picture", "rm", &file, &tiff_read, &tiff_write, &tiff_seek, &tiff_close,
                        &tiff_size, &tiff_map, &tiff_unmap, options.get()),
      &TIFFClose);
  auto failure = [&](std::string_view fallback) {
    return std::unexpected(file.error.empty() ? std::string(fallback) : file.error);
  };
  if (!tiff) return failure("TIFF: the file does not open");

  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
    return failure("TIFF: the picture size is missing");
  }
  if (auto fits = check_budget(width, height, 4, budget); !fits)
    return std::unexpected(fits.error());

  char reason[1024] = {};
  if (!TIFFRGBAImageOK(tiff.get(), reason)) return std::unexpected(fmt::format("TIFF: {}", reason));

  std::vector<std::uint32_t> raster(std::size_t{width} * height);
  if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT,
                                 0)) {
    return failure("TIFF: the pixels do not decode");
  }

  // libtiff hands out unassociated alpha multiplied in; undo that so every
  // format arrives with straight alpha.
  std::uint16_t extra_count = 0;
  std::uint16_t* extra_kinds = nullptr;
  const bool straight_alpha =
      TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra_count, &extra_kinds) &&
      extra_count > 0 && extra_kinds[0] == EXTRASAMPLE_UNASSALPHA;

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
    if (n < 0 || position_ + static_cast<std::uint64_t>(n) > bytes_.size()) {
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

std::expected<RgbaImage, std::string> decode_exr(std::string_view bytes, std::uint64_t budget) {
  try {
    MemoryStream stream(bytes);
    // Decoded on the command's own thread; no pool of OpenEXR workers.
    Imf::RgbaInputFile input(stream, 0);
    const auto& window = input.dataWindow();
    const std::int64_t width = std::int64_t{window.max.x} - window.min.x + 1;
    const std::int64_t height = std::int64_t{window.max.y} - window.min.y + 1;
    if (width <= 0 || height <= 0 || width > std::numeric_limits<std::uint32_t>::max() ||
        height > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(fmt::format("OpenEXR: invalid data window {}×{}", width, height));
    }
    // Four half floats per pixel while decoding.
    if (auto fits = check_budget(static_cast<std::uint64_t>(width),
                                 static_cast<std::uint64_t>(height), 8, budget);
        !fits) {
      return std::unexpected(fits.error());
    }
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

std::expected<RgbaImage, std::string> decode_picture(std::string_view bytes, std::uint64_t budget) {
  switch (sniff(bytes)) {
    case Format::Png:
    case Format::Jpeg:
    case Format::Gif:
      return decode_with_stb(bytes, budget);
    case Format::WebP:
      return decode_webp(bytes, budget);
    case Format::Tiff:
      return decode_tiff(bytes, budget);
    case Format::OpenExr:
      return decode_exr(bytes, budget);
    case Format::Unknown:
      break;
  }
  return std::unexpected(std::string(
      "The image format could not be determined (not PNG, JPEG, GIF, WebP, TIFF or OpenEXR)"));
}

}  // namespace zyphor::modules::share
