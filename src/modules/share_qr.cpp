// The card's QR code. qrcodegen builds and masks the symbol; the choice of
// segments is ours, because its own segmentation does not look for the
// shortest bit stream when numeric, alphanumeric and byte runs mix.

#include <algorithm>
#include <array>
#include <limits>

#include "modules/share.hpp"

namespace zyphor::modules::share {
namespace {

using qrcodegen::QrCode;
using qrcodegen::QrSegment;

enum Mode : int { kNumeric = 0, kAlphanumeric = 1, kByte = 2, kModes = 3 };

bool is_numeric(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_alphanumeric(unsigned char c) {
  return is_numeric(c) || (c >= 'A' && c <= 'Z') || c == ' ' || c == '$' || c == '%' || c == '*' ||
         c == '+' || c == '-' || c == '.' || c == '/' || c == ':';
}

bool fits_mode(unsigned char c, int mode) {
  switch (mode) {
    case kNumeric:
      return is_numeric(c);
    case kAlphanumeric:
      return is_alphanumeric(c);
    default:
      return true;
  }
}

const QrSegment::Mode& segment_mode(int mode) {
  switch (mode) {
    case kNumeric:
      return QrSegment::Mode::NUMERIC;
    case kAlphanumeric:
      return QrSegment::Mode::ALPHANUMERIC;
    default:
      return QrSegment::Mode::BYTE;
  }
}

// Costs are in sixths of a bit so that every mode's cost per character is
// whole: a numeric digit is 10/3 bits, an alphanumeric character 11/2, a
// byte 8. A segment's true length is its cost rounded up to whole bits,
// which happens when the segment ends.
constexpr std::array<long, kModes> kCharCost{20, 33, 48};

long round_up_to_bit(long sixths) { return (sixths + 5) / 6 * 6; }

QrSegment make_segment(int mode, std::string_view run) {
  if (mode == kNumeric) return QrSegment::makeNumeric(std::string(run).c_str());
  if (mode == kAlphanumeric) return QrSegment::makeAlphanumeric(std::string(run).c_str());
  return QrSegment::makeBytes(std::vector<std::uint8_t>(run.begin(), run.end()));
}

}  // namespace

std::vector<QrSegment> shortest_segments(std::string_view bytes, int version) {
  if (bytes.empty()) return {};
  constexpr long kUnreachable = std::numeric_limits<long>::max() / 2;
  std::array<long, kModes> head{};
  for (int mode = 0; mode < kModes; ++mode) {
    head[mode] = (4 + segment_mode(mode).numCharCountBits(version)) * 6L;
  }

  // cost[i][m]: the fewest sixths of a bit for the first i + 1 bytes when
  // byte i ends a segment of mode m; from[i][m]: the mode of byte i - 1.
  const std::size_t n = bytes.size();
  std::vector<std::array<long, kModes>> cost(n);
  std::vector<std::array<int, kModes>> from(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    for (int mode = 0; mode < kModes; ++mode) {
      cost[i][mode] = kUnreachable;
      from[i][mode] = -1;
      if (!fits_mode(c, mode)) continue;
      if (i == 0) {
        cost[i][mode] = head[mode] + kCharCost[mode];
        continue;
      }
      for (int before = 0; before < kModes; ++before) {
        if (cost[i - 1][before] >= kUnreachable) continue;
        const long candidate =
            before == mode ? cost[i - 1][before] + kCharCost[mode]
                           : round_up_to_bit(cost[i - 1][before]) + head[mode] + kCharCost[mode];
        if (candidate < cost[i][mode]) {
          cost[i][mode] = candidate;
          from[i][mode] = before;
        }
      }
    }
  }

  int mode = kByte;
  for (int candidate = 0; candidate < kModes; ++candidate) {
    if (round_up_to_bit(cost[n - 1][candidate]) < round_up_to_bit(cost[n - 1][mode])) {
      mode = candidate;
    }
  }
  std::vector<int> modes(n);
  for (std::size_t i = n; i-- > 0;) {
    modes[i] = mode;
    mode = from[i][mode];
  }

  std::vector<QrSegment> segments;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i == n || modes[i] != modes[start]) {
      segments.push_back(make_segment(modes[start], bytes.substr(start, i - start)));
      start = i;
    }
  }
  return segments;
}

std::expected<QrCode, std::string> card_qr_code(std::string_view card_id) {
  // The character-count fields widen at versions 10 and 27, so the shortest
  // segmentation is worked out once per range of versions.
  constexpr std::array<std::pair<int, int>, 3> kRanges{{{1, 9}, {10, 26}, {27, 40}}};
  for (const auto& [first, last] : kRanges) {
    auto segments = shortest_segments(card_id, first);
    try {
      // Level M exactly: without boostEcl=false the library would raise the
      // level whenever the data still fits the same version.
      return QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, first, last, -1, false);
    } catch (const qrcodegen::data_too_long&) {
      continue;
    }
  }
  return std::unexpected(std::string("data too long"));
}

RgbaImage qr_picture(const QrCode& code, std::uint32_t size) {
  // The symbol is drawn with 8 × 8 pixel modules, then sampled down:
  // destination pixel d takes source pixel floor((d + 0.5) × source / size),
  // computed in integers so no boundary lands on the wrong module.
  const auto modules = static_cast<std::uint64_t>(code.getSize());
  const std::uint64_t source = modules * kQrModulePixels;
  std::vector<int> module_at(size);
  for (std::uint32_t d = 0; d < size; ++d) {
    const std::uint64_t pixel = (2 * std::uint64_t{d} + 1) * source / (2 * std::uint64_t{size});
    module_at[d] = static_cast<int>(pixel / kQrModulePixels);
  }
  RgbaImage image{size, size, std::vector<std::uint8_t>(std::size_t{size} * size * 4)};
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::uint8_t value = code.getModule(module_at[x], module_at[y]) ? 0 : 255;
      *out++ = value;
      *out++ = value;
      *out++ = value;
      *out++ = 255;
    }
  }
  return image;
}

}  // namespace zyphor::modules::share
