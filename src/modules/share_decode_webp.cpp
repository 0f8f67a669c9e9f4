// WebP, still and animated (its first frame, composed on its canvas).

#include <cstring>
#include <memory>

#include <fmt/format.h>

#include <webp/decode.h>
#include <webp/demux.h>

#include "modules/share_decode.hpp"

namespace zyphor::modules::share::decode {
namespace {

// Reads WebP sizes and pixels through libwebp, with separate paths for still pictures and
// animations. inspect_webp takes a still picture's size from the bitstream features and an
// animation's from its canvas. decode_webp reads the features again to choose the path: a still
// picture is decoded straight into the result's own buffer, while an animation's first frame is
// copied out of the animation decoder. Status codes from libwebp become error texts through
// webp_status_text.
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
  // WebPData only points at the bytes, so they must stay in place as long as the decoder is in
  // use.
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  // Fails when the library's interface version differs from that of the headers compiled against.
  if (!WebPAnimDecoderOptionsInit(&options))
    return std::unexpected(std::string("WebP: library version mismatch"));
  options.color_mode = MODE_RGBA;
  // Decodes on the calling thread alone.
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&data, &options), &WebPAnimDecoderDelete);
  if (!decoder) return std::unexpected(std::string("WebP: invalid animation"));
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info)) {
    return std::unexpected(std::string("WebP: invalid animation"));
  }
  // Will point to a canvas owned by the decoder: it is not freed here, and must be copied before
  // the decoder goes away.
  std::uint8_t* frame = nullptr;
  int timestamp = 0;
  // The timestamp is a required output and is not read.
  if (!WebPAnimDecoderGetNext(decoder.get(), &frame, &timestamp)) {
    return std::unexpected(std::string("WebP: the first frame does not decode"));
  }
  // The frame covers the whole canvas at four bytes per pixel without row padding, so one copy of
  // the result's size takes all of it.
  RgbaImage image = blank(info.canvas_width, info.canvas_height);
  std::memcpy(image.pixels.data(), frame, image.pixels.size());
  return image;
}

}  // namespace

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
  // The features describe the bitstream; the canvas size of an animation is asked of the
  // container, which needs a demuxer.
  WebPDemuxer* demux = WebPDemux(&data);
  if (demux == nullptr) return std::unexpected(std::string("WebP: invalid animation container"));
  PictureInfo info{Format::WebP, WebPDemuxGetI(demux, WEBP_FF_CANVAS_WIDTH),
                   WebPDemuxGetI(demux, WEBP_FF_CANVAS_HEIGHT)};
  // Only the two numbers are needed, so the demuxer is released before the size check, and the
  // early return below cannot leak it.
  WebPDemuxDelete(demux);
  if (auto sized = check_size(Format::WebP, info.width, info.height); !sized) {
    return std::unexpected(sized.error());
  }
  // The canvas, the canvas before the frame, the frame itself, its copy.
  info.decode_bytes = per_pixel(info, 4 * 4 + 1);
  return info;
}

std::expected<RgbaImage, std::string> decode_webp(std::string_view bytes,
                                                  const PictureInfo& picture) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    return std::unexpected(std::string("WebP: library version mismatch"));
  // Fills config.input, which the animation test below reads.
  VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) return std::unexpected(webp_status_text(status));
  if (config.input.has_animation) return decode_webp_animation(bytes);
  // The size must be the one inspect_webp found for the same bytes, as the decoder writes into
  // this buffer.
  RgbaImage image = blank(picture.width, picture.height);
  config.output.colorspace = MODE_RGBA;
  // The decoder writes into image.pixels directly, which saves a second buffer and a copy. The
  // stride is in bytes: a picture 100 pixels wide has rows of 400.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(image.width * 4);
  config.output.u.RGBA.size = image.pixels.size();
  status = WebPDecode(data, bytes.size(), &config);
  // Called before the status test so that it also runs after a failure. External memory is left
  // alone, so the image keeps its pixels.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected(webp_status_text(status));
  return image;
}
}  // namespace zyphor::modules::share::decode
