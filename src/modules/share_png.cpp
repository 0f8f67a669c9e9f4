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

// Each filter is one pass over the row with no branches inside, so the
// compiler turns it into vector code; the first pixel, whose left
// neighbour is zero, is done on its own first.
using Row = std::vector<std::uint8_t>;

void sub_filter(const std::uint8_t* row, std::size_t n, std::uint8_t* out) {
  for (std::size_t i = 0; i < kBytesPerPixel; ++i) out[i] = row[i];
  for (std::size_t i = kBytesPerPixel; i < n; ++i) {
    out[i] = static_cast<std::uint8_t>(row[i] - row[i - kBytesPerPixel]);
  }
}

void up_filter(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
               std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
}

void average_filter(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                    std::uint8_t* out) {
  for (std::size_t i = 0; i < kBytesPerPixel; ++i)
    out[i] = static_cast<std::uint8_t>(row[i] - (above[i] >> 1));
  for (std::size_t i = kBytesPerPixel; i < n; ++i) {
    const unsigned sum = unsigned{row[i - kBytesPerPixel]} + above[i];
    out[i] = static_cast<std::uint8_t>(row[i] - (sum >> 1));
  }
}

void paeth_filter(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                  std::uint8_t* out) {
  // With a = c = 0 the predictor is b.
  for (std::size_t i = 0; i < kBytesPerPixel; ++i)
    out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
  for (std::size_t i = kBytesPerPixel; i < n; ++i) {
    const std::int16_t a = row[i - kBytesPerPixel];
    const std::int16_t b = above[i];
    const std::int16_t c = above[i - kBytesPerPixel];
    const std::int16_t pa = static_cast<std::int16_t>(std::abs(b - c));
    const std::int16_t pb = static_cast<std::int16_t>(std::abs(a - c));
    const std::int16_t pc = static_cast<std::int16_t>(std::abs(a + b - 2 * c));
    const std::int16_t b_or_c = pb <= pc ? b : c;
    const std::int16_t predictor = (pa <= pb && pa <= pc) ? a : b_or_c;
    out[i] = static_cast<std::uint8_t>(row[i] - predictor);
  }
}

// The usual heuristic: the filter whose output bytes, read as signed
// values, add up to the least magnitude tends to compress best.
std::uint64_t magnitude(const std::uint8_t* bytes, std::size_t n) {
  // 32 bits hold 128 × the longest row a card within the memory budget can
  // have, and let the loop run in wide vectors.
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int8_t v = static_cast<std::int8_t>(bytes[i]);
    sum += static_cast<std::uint32_t>(v < 0 ? -v : v);
  }
  return sum;
}

void filter_row(const std::uint8_t* row, const std::uint8_t* above, std::size_t n,
                std::array<Row, 5>& candidates, std::uint8_t* out) {
  sub_filter(row, n, candidates[1].data());
  up_filter(row, above, n, candidates[2].data());
  average_filter(row, above, n, candidates[3].data());
  paeth_filter(row, above, n, candidates[4].data());
  int best = 0;
  std::uint64_t best_sum = magnitude(row, n);
  for (int filter = 1; filter < 5; ++filter) {
    const std::uint64_t sum = magnitude(candidates[filter].data(), n);
    if (sum < best_sum) {
      best = filter;
      best_sum = sum;
    }
  }
  out[0] = static_cast<std::uint8_t>(best);
  std::memcpy(out + 1, best == 0 ? row : candidates[best].data(), n);
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

}  // namespace

std::string png_scanlines(const RgbaImage& image) {
  // Every row with its filter byte; the first row filters against zeros.
  const std::size_t row_bytes = std::size_t{image.width} * kBytesPerPixel;
  if (image.pixels.size() != row_bytes * image.height) return {};
  std::string filtered((row_bytes + 1) * image.height, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(filtered.data());
  std::vector<std::uint8_t> zeros(row_bytes, 0);
  std::array<Row, 5> candidates;
  for (auto& candidate : candidates) candidate.resize(row_bytes);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * row_bytes;
    const std::uint8_t* above = y == 0 ? zeros.data() : row - row_bytes;
    filter_row(row, above, row_bytes, candidates, out + y * (row_bytes + 1));
  }
  return filtered;
}

namespace {

std::expected<void, std::string> check_encodable(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) {
    return std::unexpected(fmt::format("a PNG cannot be {}×{} pixels", image.width, image.height));
  }
  if (image.width > 0x7fffffffU || image.height > 0x7fffffffU) {
    return std::unexpected(
        fmt::format("{}×{} is larger than PNG allows", image.width, image.height));
  }
  const std::size_t row_bytes = std::size_t{image.width} * kBytesPerPixel;
  if (image.pixels.size() != row_bytes * image.height) {
    return std::unexpected(fmt::format("the pixel buffer holds {} bytes, not the {} of {}×{} RGBA",
                                       image.pixels.size(), row_bytes * image.height, image.width,
                                       image.height));
  }
  return {};
}

// The PNG around the filtered rows, which it lets go once they are
// compressed: the rows, their compressed form and the file are never all
// held at once.
std::expected<std::string, std::string> png_of(std::uint32_t width, std::uint32_t height,
                                               std::string filtered) {
  std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(kCompressionLevel));
  if (!compressor) return std::unexpected(std::string("cannot allocate the compressor"));
  std::string compressed(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()), '\0');
  const std::size_t compressed_size = libdeflate_zlib_compress(
      compressor.get(), filtered.data(), filtered.size(), compressed.data(), compressed.size());
  if (compressed_size == 0) return std::unexpected(std::string("the compressed data does not fit"));
  std::string().swap(filtered);
  compressed.resize(compressed_size);
  compressed.shrink_to_fit();

  std::string png;
  png.reserve(compressed_size + compressed_size / kMaxIdatChunk * 12 + 64);
  png.append("\x89PNG\r\n\x1a\n", 8);
  std::string header;
  put_u32(header, width);
  put_u32(header, height);
  header.push_back(8);  // bits per sample
  header.push_back(6);  // RGBA
  header.push_back(0);  // deflate
  header.push_back(0);  // adaptive filtering
  header.push_back(0);  // not interlaced
  put_chunk(png, "IHDR", header);
  for (std::size_t offset = 0; offset < compressed.size(); offset += kMaxIdatChunk) {
    put_chunk(png, "IDAT",
              std::string_view(compressed)
                  .substr(offset, std::min(kMaxIdatChunk, compressed.size() - offset)));
  }
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace

std::expected<std::string, std::string> encode_png(const RgbaImage& image) {
  if (auto encodable = check_encodable(image); !encodable) {
    return std::unexpected(encodable.error());
  }
  return png_of(image.width, image.height, png_scanlines(image));
}

std::expected<std::string, std::string> encode_png(RgbaImage&& image) {
  if (auto encodable = check_encodable(image); !encodable) {
    return std::unexpected(encodable.error());
  }
  std::string filtered = png_scanlines(image);
  std::vector<std::uint8_t>().swap(image.pixels);
  return png_of(image.width, image.height, std::move(filtered));
}

}  // namespace zyphor::modules::share
