// The share card's cost: decoding the face picture, composing the card,
// drawing its texts and, above all, compressing the PNG. Goals: a card for a
// 1024 × 1024 JPEG in under 40 ms on one core, with a PNG no larger than
// zlib's default level would give; an image-cache hit in under 50 µs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include <zlib.h>

#include "commands/cache.hpp"
#include "core/files.hpp"
#include "modules/cache.hpp"
#include "modules/share.hpp"
#include "support/pictures.hpp"

namespace {

using namespace zyphor;
namespace fs = std::filesystem;
using platform::RgbaImage;

// Something like a photograph of a rendered face: smooth shading, textures
// at several scales (fractal value noise) and a little grain, correlated
// across the colour channels as in real pictures.
RgbaImage photo_like(std::uint32_t size) {
  // A fixed seed gives the same picture on every run with the same standard library, so the PNG
  // sizes can be compared. The octaves and the grain draw from this one generator, so changing
  // their order changes the picture.
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // One octave: random values on a grid, blended smoothly in between.
  auto octave = [&](std::uint32_t cells) {
    // One more corner than cells in each direction, since a pixel also reads the corners to its
    // right and below: 4 cells need 5 x 5 values.
    std::vector<float> grid(std::size_t{cells + 1} * (cells + 1));
    for (float& value : grid) value = unit(random);
    std::vector<float> out(std::size_t{size} * size);
    for (std::uint32_t y = 0; y < size; ++y) {
      const float gy = static_cast<float>(y) * cells / size;
      const auto y0 = static_cast<std::uint32_t>(gy);
      // In a 1024 picture with 4 cells, y = 320 gives gy = 1.25, so y0 = 1, fy = 0.25 and sy =
      // 0.0625 x 2.5 = 0.156. The curve is flat at both ends, so no creases show along the grid
      // lines.
      const float fy = gy - y0, sy = fy * fy * (3 - 2 * fy);
      for (std::uint32_t x = 0; x < size; ++x) {
        const float gx = static_cast<float>(x) * cells / size;
        const auto x0 = static_cast<std::uint32_t>(gx);
        const float fx = gx - x0, sx = fx * fx * (3 - 2 * fx);
        auto g = [&](std::uint32_t i, std::uint32_t j) {
          return grid[std::size_t{j} * (cells + 1) + i];
        };
        const float top = g(x0, y0) + (g(x0 + 1, y0) - g(x0, y0)) * sx;
        const float bottom = g(x0, y0 + 1) + (g(x0 + 1, y0 + 1) - g(x0, y0 + 1)) * sx;
        out[std::size_t{y} * size + x] = top + (bottom - top) * sy;
      }
    }
    return out;
  };
  std::vector<float> texture(std::size_t{size} * size, 0.0f);
  // The weights 1, 0.5, 0.25 and 0.125 add up to 1.875, so finer layers count for less and the
  // factor 60 below turns the sum into at most 112.5.
  float weight = 1.0f;
  for (std::uint32_t cells : {4u, 16u, 64u, 256u}) {
    const auto layer = octave(cells);
    for (std::size_t i = 0; i < texture.size(); ++i) texture[i] += layer[i] * weight;
    weight *= 0.5f;
  }
  std::normal_distribution<float> grain(0.0f, 1.5f);
  RgbaImage image{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
      // This is 1 at a point slightly above the middle and falls off smoothly to about 0.004 in
      // the top left corner.
      const float face = std::exp(-((u - 0.5f) * (u - 0.5f) + (v - 0.45f) * (v - 0.45f)) * 12.0f);
      const float t = texture[std::size_t{y} * size + x] * 60.0f + grain(random);
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * size + x) * 4;
      // One t for three channels, scaled by 1, 0.8 and 0.6, is what ties the colours together. The
      // clamp is needed because red can reach 40 + 150 + 112.5 = 302.5 even before grain, and
      // converting a float that does not fit the byte is undefined.
      p[0] = static_cast<std::uint8_t>(std::clamp(40 + 150 * face + t, 0.0f, 255.0f));
      p[1] = static_cast<std::uint8_t>(std::clamp(30 + 110 * face + t * 0.8f, 0.0f, 255.0f));
      p[2] = static_cast<std::uint8_t>(std::clamp(50 + 70 * face + t * 0.6f, 0.0f, 255.0f));
      p[3] = 255;
    }
  }
  return image;
}

// Sizes to hold the card's PNG against: the same filtered rows compressed by
// zlib at its default level, and what libspng writes at its defaults (zlib
// level 6 with its own filter choice).
std::size_t idat_bytes(const std::string& png) {
  std::size_t total = 0;
  // Walks the chunks after the 8-byte signature: a four-byte length, highest byte first, a
  // four-byte type, the data and a four-byte checksum. IHDR at 8 holds 13 bytes, so the next chunk
  // starts at 8 + 12 + 13 = 33. The bound keeps the length and type being read within the text.
  for (std::size_t offset = 8; offset + 12 <= png.size();) {
    const std::size_t length = (std::size_t{static_cast<unsigned char>(png[offset])} << 24) |
                               (std::size_t{static_cast<unsigned char>(png[offset + 1])} << 16) |
                               (std::size_t{static_cast<unsigned char>(png[offset + 2])} << 8) |
                               static_cast<unsigned char>(png[offset + 3]);
    if (png.compare(offset + 4, 4, "IDAT") == 0) total += length;
    offset += 12 + length;
  }
  return total;
}

std::size_t zlib_default_png_size(const RgbaImage& image, const std::string& our_png) {
  const std::string rows = modules::share::png_scanlines(image);
  // compressBound is the most the stream can need; compress2 then replaces size with the length it
  // really wrote.
  uLongf size = compressBound(rows.size());
  std::string stream(size, '\0');
  compress2(reinterpret_cast<Bytef*>(stream.data()), &size,
            reinterpret_cast<const Bytef*>(rows.data()), rows.size(), Z_DEFAULT_COMPRESSION);
  // Swaps the image data and keeps everything else: a PNG of 900,000 bytes with 899,900 in IDAT,
  // against a stream of 950,000, gives 950,100.
  return our_png.size() - idat_bytes(our_png) + size;
}

App bench_app(const fs::path& root) {
  return App{.paths = Paths::under(root).with_resource_dir(fs::path(ZYPHOR_BENCH_RESOURCE_DIR))};
}

fs::path scratch_dir() {
  fs::path dir = fs::temp_directory_path() / "zyphor-share-bench";
  fs::create_directories(dir);
  return dir;
}

void render(benchmark::State& state, const std::string& picture) {
  const App app = bench_app(scratch_dir());
  std::string png;
  for (auto _ : state) {
    auto rendered = modules::share::render_share_card(app.paths, "ART1234567", picture);
    if (!rendered) {
      // SkipWithError does not leave a ranged for loop, and the counters below need a finished
      // card, so the return is required.
      state.SkipWithError(rendered.error().message().c_str());
      return;
    }
    png = std::move(*rendered);
    benchmark::DoNotOptimize(png);
  }
  // Renders the card once more, untimed, because render_share_card hands back only the PNG. The
  // three sizes below are then for the same card.
  auto pixels = modules::share::render_card_pixels(app.paths, "ART1234567", picture);
  state.counters["png_bytes"] = static_cast<double>(png.size());
  state.counters["zlib6_png_bytes"] = static_cast<double>(zlib_default_png_size(*pixels, png));
  state.counters["spng_png_bytes"] = static_cast<double>(testing::png_bytes(*pixels).size());
}

void BM_RenderCardFrom1024Jpeg(benchmark::State& state) {
  render(state, testing::jpeg_bytes(photo_like(1024), 90));
}
BENCHMARK(BM_RenderCardFrom1024Jpeg)->Unit(benchmark::kMillisecond);

void BM_RenderCardFrom2048Png(benchmark::State& state) {
  auto png = modules::share::encode_png(photo_like(2048));
  render(state, *png);
}
BENCHMARK(BM_RenderCardFrom2048Png)->Unit(benchmark::kMillisecond);

// The parts of the 1024 card, to see where the time goes.
void BM_CardPixelsFrom1024Jpeg(benchmark::State& state) {
  const App app = bench_app(scratch_dir());
  const std::string picture = testing::jpeg_bytes(photo_like(1024), 90);
  for (auto _ : state)
    benchmark::DoNotOptimize(modules::share::render_card_pixels(app.paths, "ART1234567", picture));
}
BENCHMARK(BM_CardPixelsFrom1024Jpeg)->Unit(benchmark::kMillisecond);

void BM_EncodeCardPng(benchmark::State& state) {
  const App app = bench_app(scratch_dir());
  auto pixels = modules::share::render_card_pixels(app.paths, "ART1234567",
                                                   testing::jpeg_bytes(photo_like(1024), 90));
  for (auto _ : state) benchmark::DoNotOptimize(modules::share::encode_png(*pixels));
}
BENCHMARK(BM_EncodeCardPng)->Unit(benchmark::kMillisecond);

void BM_EncodeCardPngWithSpngDefaults(benchmark::State& state) {
  // The card is made just as in BM_EncodeCardPng and outside the loop, so the two times can be set
  // side by side.
  const App app = bench_app(scratch_dir());
  auto pixels = modules::share::render_card_pixels(app.paths, "ART1234567",
                                                   testing::jpeg_bytes(photo_like(1024), 90));
  for (auto _ : state) benchmark::DoNotOptimize(testing::png_bytes(*pixels));
}
BENCHMARK(BM_EncodeCardPngWithSpngDefaults)->Unit(benchmark::kMillisecond);

void BM_ImageCacheHit(benchmark::State& state) {
  App app = bench_app(scratch_dir());
  const std::string url = "https://pictures.example/faces/ART1234567/cover.jpg?size=large";
  // Stored under the same paths and url that the loop asks for, so the calls can be answered from
  // disk; without this the loop would time attempts to download.
  auto stored = modules::cache::store_cached_image(app.paths, url, "cached picture bytes");
  if (!stored) {
    state.SkipWithError(stored.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    auto path = commands::cache::download_and_cache_image(app, url);
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_ImageCacheHit)->Unit(benchmark::kMicrosecond);

}  // namespace
