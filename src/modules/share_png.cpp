// PNG writing. The card is large and mostly photographic, so compression is
// most of a card's cost: the chunks are written here around libdeflate,
// which reaches zlib's default ratio several times faster than zlib.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <libdeflate.h>

#include "modules/share.hpp"

namespace zyphor::modules::share {
namespace {

constexpr int kCompressionLevel = 6;
constexpr std::size_t kMaxIdatChunk = 256 * 1024;
constexpr std::size_t kBytesPerPixel = 4;

void put_u32(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value >> 24));
  out.push_back(static_cast<char>(value >> 16));
  out.push_back(static_cast<char>(value >> 8));
  out.push_back(static_cast<char>(value));
}

void put_chunk(std::string& out, std::string_view type, std::string_view data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type);
  out.append(data);
  const std::uint32_t crc = libdeflate_crc32(0, out.data() + start, out.size() - start);
  put_u32(out, crc);
}

std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  const int p = int{a} + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// The usual heuristic: the filter whose output bytes, read as signed
// values, add up to the least magnitude tends to compress best.
unsigned long magnitude(const std::uint8_t* bytes, std::size_t count) {
  unsigned long sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    sum += static_cast<unsigned>(std::abs(static_cast<int>(static_cast<std::int8_t>(bytes[i]))));
  }
  return sum;
}

void filter_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t length,
                std::array<std::vector<std::uint8_t>, 5>& candidates, std::uint8_t* out) {
  auto& sub = candidates[1];
  auto& up = candidates[2];
  auto& average = candidates[3];
  auto& paeth_row = candidates[4];
  for (std::size_t i = 0; i < kBytesPerPixel; ++i) {
    const std::uint8_t b = above[i];
    sub[i] = row[i];
    up[i] = static_cast<std::uint8_t>(row[i] - b);
    average[i] = static_cast<std::uint8_t>(row[i] - (b >> 1));
    paeth_row[i] = static_cast<std::uint8_t>(row[i] - b);
  }
  for (std::size_t i = kBytesPerPixel; i < length; ++i) {
    const std::uint8_t a = row[i - kBytesPerPixel];
    const std::uint8_t b = above[i];
    const std::uint8_t c = above[i - kBytesPerPixel];
    sub[i] = static_cast<std::uint8_t>(row[i] - a);
    up[i] = static_cast<std::uint8_t>(row[i] - b);
    average[i] = static_cast<std::uint8_t>(row[i] - ((a + b) >> 1));
    paeth_row[i] = static_cast<std::uint8_t>(row[i] - paeth(a, b, c));
  }
  int best = 0;
  unsigned long best_sum = magnitude(row, length);
  for (int filter = 1; filter < 5; ++filter) {
    const unsigned long sum = magnitude(candidates[filter].data(), length);
    if (sum < best_sum) {
      best = filter;
      best_sum = sum;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, best == 0 ? row : candidates[best].data(), length);
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

}  // namespace

std::expected<std::string, std::string> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) {
    return std::unexpected(fmt::format("a PNG cannot be {}×{} pixels", image.width, image.height));
  }
  if (image.width > 0x7fffffffU || image.height > 0x7fffffffU) {
    return std::unexpected(fmt::format("{}×{} is larger than PNG allows", image.width, image.height));
  }
  const std::size_t row_bytes = std::size_t{image.width} * kBytesPerPixel;
  if (image.pixels.size() != row_bytes * image.height) {
    return std::unexpected(fmt::format("the pixel buffer holds {} bytes, not the {} of {}×{} RGBA",
                                       image.pixels.size(), row_bytes * image.height, image.width,
                                       image.height));
  }

  // Filter every row; the first row filters against a row of zeros.
  std::vector<std::uint8_t> filtered((row_bytes + 1) * image.height);
  std::vector<std::uint8_t> zeros(row_bytes, 0);
  std::array<std::vector<std::uint8_t>, 5> candidates;
  for (auto& candidate : candidates) candidate.resize(row_bytes);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * row_bytes;
    const std::uint8_t* above = y == 0 ? zeros.data() : row - row_bytes;
    filter_row(row, above, row_bytes, candidates, filtered.data() + y * (row_bytes + 1));
  }

  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  if (!compressor) return std::unexpected(std::string("cannot allocate the compressor"));
  std::string compressed(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()), '\0');
  const std::size_t compressed_size = libdeflate_zlib_compress(
      compressor.get(), filtered.data(), filtered.size(), compressed.data(), compressed.size());
  if (compressed_size == 0) return std::unexpected(std::string("the compressed data does not fit"));
  compressed.resize(compressed_size);

  std::string png;
  png.reserve(compressed_size + compressed_size / kMaxIdatChunk * 12 + 64);
  png.append("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, image.width);
  put_u32(header, image.height);
  header.push_back(8);  // bits per sample
  header.push_back(6);  // RGBA
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // not interlaced
  put_chunk(png, "IHDR", header);
  for (std::size_t offset = 0; offset < compressed.size(); offset += kMaxIdatChunk) {
    put_chunk(png, "IDAT",
              std::string_view(compressed).substr(offset, std::min(kMaxIdatChunk, compressed.size() - offset)));
  }
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace zyphor::modules::share
