/*
 * Turns a seed into a small drawn picture and returns it as PNG or JPEG bytes, all in memory.
 * render_picture starts one Random from the seed, takes the background hue from it and hands the
 * same generator on to draw_figure, so adding or moving a draw changes the picture for every later
 * step. Shapes overwrite the pixels beneath them on the Canvas, which makes the painting order
 * matter: background first, figure last. The finished canvas then goes to one of the two encoders,
 * which throw std::runtime_error when encoding fails.
 */
#include "pictures.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include <spng.h>
#include <stb/stb_image_write.h>

#include "catalogue.hpp"

namespace zyphor::demo {
namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// Converts hue in degrees, saturation and value (both 0 to 1) to RGB bytes. For example, hue(120,
// 1, 1) gives h = 2, c = 1, x = 0 and m = 0, so case 2 yields 0, 255, 0.
Rgb hue(double h, double saturation, double value) {
  // Wraps angles past a full circle, so callers may add offsets freely: 350 + 40 becomes 30, then
  // 0.5. The angle must not be negative, because fmod keeps the sign.
  h = std::fmod(h, 360.0) / 60.0;
  double c = value * saturation;
  double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  // Added to all three channels at the end, so the strongest one reaches exactly value and the
  // weakest stays at value - c.
  double m = value - c;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    // After the wrap h is below 6, so for angles from 0 upwards this is the last sixth, 300 to 360
    // degrees.
    default:
      r = c, b = x;
      break;
  }
  auto channel = [m](double v) { return static_cast<std::uint8_t>(std::lround((v + m) * 255)); };
  return {channel(r), channel(g), channel(b)};
}

// An RGB image stored row by row from the top, three bytes a pixel with no padding between rows.
// Both encoders rely on that layout. A new canvas is black, since the vector starts zeroed.
class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height * 3)) {}

  void gradient(Rgb top, Rgb bottom) {
    for (int y = 0; y < height_; ++y) {
      // Dividing by height_ - 1 makes the last row exactly the bottom colour (y = 199 of 200 gives
      // t = 1). It needs at least two rows.
      double t = static_cast<double>(y) / (height_ - 1);
      Rgb c{mix(top.r, bottom.r, t), mix(top.g, bottom.g, t), mix(top.b, bottom.b, t)};
      for (int x = 0; x < width_; ++x) set(x, y, c);
    }
  }

  // Walks the bounding box, cut to the canvas, and fills the pixels whose scaled distance from the
  // centre is at most 1. Centres and edges may lie outside the canvas, but the radii must not be
  // zero.
  void ellipse(double cx, double cy, double rx, double ry, Rgb colour) {
    for (int y = std::max(0, static_cast<int>(cy - ry));
         y <= std::min(height_ - 1, static_cast<int>(cy + ry)); ++y) {
      for (int x = std::max(0, static_cast<int>(cx - rx));
           x <= std::min(width_ - 1, static_cast<int>(cx + rx)); ++x) {
        double dx = (x - cx) / rx, dy = (y - cy) / ry;
        if (dx * dx + dy * dy <= 1.0) set(x, y, colour);
      }
    }
  }

  // The right and bottom edges are exclusive: y0 = 150 and y1 = 200 fill rows 150 to 199.
  void rectangle(int x0, int y0, int x1, int y1, Rgb colour) {
    for (int y = std::max(0, y0); y < std::min(height_, y1); ++y) {
      for (int x = std::max(0, x0); x < std::min(width_, x1); ++x) set(x, y, colour);
    }
  }

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }

 private:
  static std::uint8_t mix(std::uint8_t a, std::uint8_t b, double t) {
    // b - a is computed as int, so fading downwards works: from 200 to 100 at t = 0.25 gives 175.
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
  }
  // Does no bounds check; the drawing methods keep their loops inside the canvas before they call
  // it.
  void set(int x, int y, Rgb c) {
    auto i = static_cast<std::size_t>((y * width_ + x) * 3);
    pixels_[i] = c.r;
    pixels_[i + 1] = c.g;
    pixels_[i + 2] = c.b;
  }

  int width_, height_;
  std::vector<std::uint8_t> pixels_;
};

// Positions and radii are multiples of scale around (cx, cy), so one routine serves both picture
// sizes.
void draw_figure(Canvas& canvas, Random& random, double cx, double cy, double scale) {
  const Rgb skin = hue(20 + random.below(20), 0.35 + random.below(20) / 100.0, 0.95);
  const Rgb hair = hue(random.below(360), 0.6, 0.35 + random.below(40) / 100.0);
  const Rgb eyes = hue(random.below(360), 0.8, 0.6);
  canvas.ellipse(cx, cy + 1.05 * scale, 0.95 * scale, 0.55 * scale,
                 hue(random.below(360), 0.5, 0.5));
  // Wider than the skin ellipse and reaching higher (0.84 against 0.65 above the centre), so a rim
  // stays visible once the skin is painted over it.
  canvas.ellipse(cx, cy - 0.12 * scale, 0.68 * scale, 0.72 * scale, hair);
  canvas.ellipse(cx, cy, 0.55 * scale, 0.65 * scale, skin);
  canvas.ellipse(cx - 0.22 * scale, cy - 0.05 * scale, 0.09 * scale, 0.06 * scale, eyes);
  canvas.ellipse(cx + 0.22 * scale, cy - 0.05 * scale, 0.09 * scale, 0.06 * scale, eyes);
  canvas.ellipse(cx, cy + 0.32 * scale, 0.16 * scale, 0.05 * scale, hue(350, 0.6, 0.75));
}

std::string encode_png(const Canvas& canvas) {
  // The context is freed on every way out, including the throws below.
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                          &spng_ctx_free);
  // Makes the encoder collect its output itself; spng_get_png_buffer below depends on it.
  spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(canvas.width());
  header.height = static_cast<std::uint32_t>(canvas.height());
  header.bit_depth = 8;
  header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx.get(), &header);
  // SPNG_FMT_PNG says the pixels already have the header's format, which is why 8-bit truecolour
  // must match the canvas's three bytes a pixel. The finalize flag completes the PNG.
  int error = spng_encode_image(ctx.get(), canvas.pixels().data(), canvas.pixels().size(),
                                SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (error != 0) throw std::runtime_error(spng_strerror(error));
  std::size_t length = 0;
  void* buffer = spng_get_png_buffer(ctx.get(), &length, &error);
  if (buffer == nullptr) throw std::runtime_error(spng_strerror(error));
  // spng hands over ownership of the buffer, so it is copied and then released with free.
  std::string png(static_cast<const char*>(buffer), length);
  std::free(buffer);
  return png;
}

std::string encode_jpeg(const Canvas& canvas) {
  std::string jpeg;
  // stb delivers the JPEG in pieces, so each call appends. The lambda captures nothing because stb
  // takes a plain function pointer; the string travels through the context argument.
  auto sink = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                               static_cast<std::size_t>(size));
  };
  if (stbi_write_jpg_to_func(sink, &jpeg, canvas.width(), canvas.height(), 3,
                             canvas.pixels().data(), 90) == 0) {
    throw std::runtime_error("JPEG encoding failed");
  }
  return jpeg;
}

}  // namespace

std::string render_picture(PictureKind kind, PictureFormat format, std::string_view seed) {
  Random random(seed);
  const double base_hue = random.below(360);
  Canvas canvas = kind == PictureKind::Face ? Canvas(256, 256) : Canvas(600, 200);
  canvas.gradient(hue(base_hue, 0.45, 0.9), hue(base_hue + 40, 0.7, 0.35));
  if (kind == PictureKind::Face) {
    draw_figure(canvas, random, 128, 120, 100);
  } else {
    // Painted before the figure, so the lower body covers part of the band: with scale 70 it
    // starts near y = 130, above the band's top at 150.
    canvas.rectangle(0, 150, 600, 200, hue(base_hue + 180, 0.3, 0.25));
    draw_figure(canvas, random, 300, 95, 70);
  }
  return format == PictureFormat::Png ? encode_png(canvas) : encode_jpeg(canvas);
}

}  // namespace zyphor::demo
