#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <qrcodegen/qrcodegen.hpp>

#include "core/app_error.hpp"
#include "core/paths.hpp"
#include "platform/services.hpp"

// Share cards: the face picture above a footer that carries the card ID as
// text and as a QR code, so another player can scan or type it.
namespace zyphor::modules::share {

using platform::RgbaImage;

struct Rgba {
  std::uint8_t r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

// ---- card layout -------------------------------------------------------------

inline constexpr std::uint32_t kMinCardWidth = 800;
inline constexpr std::uint32_t kFooterHeight = 160;
inline constexpr std::uint32_t kFadeRows = 40;
inline constexpr std::uint32_t kQrFrameSize = 130;
inline constexpr std::uint32_t kQrSize = 120;
inline constexpr std::uint32_t kQrModulePixels = 8;
inline constexpr Rgba kBackground{0, 0, 0, 255};
inline constexpr Rgba kFooterColour{17, 17, 17, 255};
inline constexpr Rgba kQrFrameColour{255, 255, 255, 255};
inline constexpr Rgba kIdTextColour{170, 170, 170, 255};
inline constexpr Rgba kWatermarkColour{255, 255, 255, 100};
inline constexpr double kIdTextSize = 20;
inline constexpr double kWatermarkSize = 14;

// What one card may cost in memory, counting every buffer its picture's
// decoding, the card and the card's PNG encoding hold at the same time:
// pictures whose card would need more are refused before decoding.
inline constexpr std::uint64_t kDecodeBudgetBytes = 384ULL * 1024 * 1024;
// Cards that cost more than this are made one at a time (the others wait),
// so a burst of large pictures costs one budget, not one per worker.
inline constexpr std::uint64_t kLargeWorkBytes = 32ULL * 1024 * 1024;

// "ART" + plan ID, unless the plan ID already starts with "ART".
std::string card_id(std::string_view plan_id);

// The watermark line: "Vexra Tools @ " and the web-site domain.
std::string watermark_text();

// ---- pictures ----------------------------------------------------------------

enum class PictureFormat { Png, Jpeg, Gif, WebP, Tiff, OpenExr };

// What the leading bytes and the header of a picture say, read without
// decoding any pixel.
struct PictureInfo {
  PictureFormat format;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The most memory its decoding holds at once: the decoder's buffers and
  // the 8-bit RGBA result.
  std::uint64_t decode_bytes = 0;
};

// Fails with a reason that names the format and what is wrong, e.g.
// "PNG: the file ends inside its header" or "The image format could not be
// determined (...)".
std::expected<PictureInfo, std::string> inspect_picture(std::string_view bytes);

// The most memory a card for the picture holds at once: its decoding, the
// picture and the card being drawn, or the card's PNG encoding.
std::uint64_t card_cost(const PictureInfo& picture);

// Decodes PNG, JPEG, GIF (first frame), WebP, TIFF (first page) or OpenEXR,
// recognised by the leading bytes, into 8-bit RGBA with straight alpha.
// Fails with a reason that names the format and what is wrong, also when
// decoding would need more than `budget` bytes (checked before anything is
// allocated).
std::expected<RgbaImage, std::string> decode_picture(std::string_view bytes,
                                                     std::uint64_t budget = kDecodeBudgetBytes);

// A PNG file of 8-bit RGBA pixels. Given the image to keep, it lets its
// pixels go as soon as they are filtered, which lowers the peak by a
// card's worth.
std::expected<std::string, std::string> encode_png(const RgbaImage& image);
std::expected<std::string, std::string> encode_png(RgbaImage&& image);
// The rows as the PNG's compressed stream holds them: each with its filter
// byte, the filter chosen per row by the least sum of magnitudes. Empty
// when the pixel buffer does not match the size.
std::string png_scanlines(const RgbaImage& image);

// Source-over compositing of one pixel onto another, in exact integer
// arithmetic (the real-number formula, truncated).
Rgba composite(Rgba picture, Rgba card);

// ---- QR code -------------------------------------------------------------------

// The segments that encode `bytes` in the fewest bits for a version of the
// given range (the character-count widths change at versions 10 and 27),
// mixing numeric, alphanumeric and byte mode.
std::vector<qrcodegen::QrSegment> shortest_segments(std::string_view bytes, int version);

// The card ID as a QR code at level M exactly: the smallest version that
// holds its shortest bit stream, the mask chosen by the penalty rules.
// Fails with "data too long" when no version holds it.
std::expected<qrcodegen::QrCode, std::string> card_qr_code(std::string_view card_id);

// The code drawn with 8-pixel modules and no quiet zone, resized to
// `size` × `size` by nearest-neighbour sampling.
RgbaImage qr_picture(const qrcodegen::QrCode& code, std::uint32_t size = kQrSize);

// ---- text ----------------------------------------------------------------------

// A TrueType font read from its file's bytes, for drawing lines of text.
class Font {
 public:
  // Fails with the reader's text; "InvalidFont" when the bytes are not a font.
  static std::expected<Font, std::string> parse(std::string bytes);

  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  ~Font();

  // Draws `text` on one line from `left`, its top at `line_top`, `size`
  // pixels from ascent to descent, with the font's advances and kerning.
  // Each channel is mixed with the colour by the glyph's coverage.
  void draw(RgbaImage& card, std::string_view text, double left, double line_top, double size,
            Rgba colour) const;

 private:
  struct Impl;
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// ---- the card -------------------------------------------------------------------

// The card's pixels for a plan and its face picture's bytes.
Result<RgbaImage> render_card_pixels(const Paths& paths, std::string_view plan_id,
                                     std::string_view picture);

// The card as PNG bytes.
Result<std::string> render_share_card(const Paths& paths, std::string_view plan_id,
                                      std::string_view picture);

// "data:image/png;base64," and the PNG in standard Base64.
std::string png_data_url(std::string_view png);
std::string base64(std::string_view bytes);

}  // namespace zyphor::modules::share
