/*
 * Turns a face picture and a plan ID into a share card, as raw pixels or as PNG bytes. Both entry
 * points first read the picture's header and refuse one whose card would exceed the memory budget,
 * then take a turn if the card is large, and only then let draw_card decode and paint. Painting
 * goes from back to front: background, picture, fade, footer, QR code, text. The turn's lock and
 * flag are shared by the whole process, so two large cards wait for each other even when different
 * threads make them. Failures are logged here and returned as an AppError.
 */
#include "modules/share.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/identity.hpp"
#include "core/logging.hpp"

namespace zyphor::modules::share {
namespace {

namespace fs = std::filesystem;

constexpr logging::Log log{"Zyphor_lib::modules::share"};

// The share-card font is about 10 MiB; a file far larger is not that font.
constexpr std::uint64_t kMaxFontBytes = 64 * 1024 * 1024;

// The index counts pixels, not bytes, and is not checked: callers keep it below width × height.
Rgba pixel_at(const RgbaImage& image, std::size_t index) {
  const std::uint8_t* p = image.pixels.data() + index * 4;
  return {p[0], p[1], p[2], p[3]};
}

void put_pixel(RgbaImage& image, std::size_t index, Rgba colour) {
  std::uint8_t* p = image.pixels.data() + index * 4;
  p[0] = colour.r;
  p[1] = colour.g;
  p[2] = colour.b;
  p[3] = colour.a;
}

void fill(RgbaImage& image, std::uint32_t left, std::uint32_t top, std::uint32_t width,
          std::uint32_t height, Rgba colour) {
  // Clips at the right and bottom edges, so a rectangle reaching past the image is cut instead of
  // spilling into the next row.
  const std::uint32_t right = std::min(image.width, left + width);
  const std::uint32_t bottom = std::min(image.height, top + height);
  for (std::uint32_t y = top; y < bottom; ++y) {
    for (std::uint32_t x = left; x < right; ++x) {
      put_pixel(image, std::size_t{y} * image.width + x, colour);
    }
  }
}

// Source-over drawing of `picture` with its top-left corner at (left, top);
// parts outside the card are skipped.
void draw_over(RgbaImage& card, const RgbaImage& picture, std::uint32_t left, std::uint32_t top) {
  for (std::uint32_t y = 0; y < picture.height && top + y < card.height; ++y) {
    for (std::uint32_t x = 0; x < picture.width && left + x < card.width; ++x) {
      const Rgba source = pixel_at(picture, std::size_t{y} * picture.width + x);
      if (source.a == 0) continue;
      const std::size_t target = std::size_t{top + y} * card.width + left + x;
      // Opaque pixels are copied as they are, which spares reading the card and doing the
      // divisions.
      put_pixel(card, target, source.a == 255 ? source : composite(source, pixel_at(card, target)));
    }
  }
}

// The last 40 rows of the picture area fade towards black: row y keeps
// (255 - a) / 255 of its colour, a = floor((y - s) × 255 / 40). Computed in
// integers, so the factors are exact rather than rounded twice.
void fade_bottom(RgbaImage& card, std::uint32_t picture_height) {
  // A picture shorter than kFadeRows fades from its first row and so ends less dark: with 10 rows
  // the last has a = 9 × 255 / 40 = 57. With 100 rows the fade starts at row 60 and row 99 has a =
  // 248, keeping 7/255 of its colour.
  const std::uint32_t start = picture_height >= kFadeRows ? picture_height - kFadeRows : 0;
  for (std::uint32_t y = start; y < picture_height; ++y) {
    const std::uint32_t a = std::min<std::uint32_t>(255, (y - start) * 255 / kFadeRows);
    const std::uint32_t keep = 255 - a;
    std::uint8_t* p = card.pixels.data() + std::size_t{y} * card.width * 4;
    // Alpha is left alone, so the card stays opaque while its colours darken.
    for (std::uint32_t x = 0; x < card.width; ++x, p += 4) {
      p[0] = static_cast<std::uint8_t>(p[0] * keep / 255);
      p[1] = static_cast<std::uint8_t>(p[1] * keep / 255);
      p[2] = static_cast<std::uint8_t>(p[2] * keep / 255);
    }
  }
}

// Cards that cost more than kLargeWorkBytes take turns: one is decoded,
// drawn and encoded while the others wait, so the process never holds more
// than one budget's worth of them, whatever arrives at once.
class LargeWorkTurn {
 public:
  // Must not be nested: a thread that already holds a large turn would wait here for itself
  // forever. That is why draw_card takes no turn and leaves it to its callers.
  explicit LargeWorkTurn(std::uint64_t cost) : large_(cost > kLargeWorkBytes) {
    if (!large_) return;
    std::unique_lock lock(mutex());
    turn_free().wait(lock, [] { return !busy(); });
    busy() = true;
  }
  ~LargeWorkTurn() {
    if (!large_) return;
    {
      std::lock_guard lock(mutex());
      busy() = false;
    }
    // One wake-up is enough, as a single waiter can take the turn. The lock is released first, so
    // the woken thread need not block on it again.
    turn_free().notify_one();
  }
  LargeWorkTurn(const LargeWorkTurn&) = delete;
  LargeWorkTurn& operator=(const LargeWorkTurn&) = delete;

 private:
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
  static std::condition_variable& turn_free() {
    static std::condition_variable instance;
    return instance;
  }
  // Read and written only with mutex() held.
  static bool& busy() {
    static bool instance = false;
    return instance;
  }
  bool large_;
};

// The picture's size and what its card costs, checked against the budget
// before a single pixel is decoded.
Result<PictureInfo> inspect_within_budget(std::string_view picture_bytes) {
  auto picture = inspect_picture(picture_bytes);
  if (picture && card_cost(*picture) > kDecodeBudgetBytes) {
    // The message is built in full before the assignment replaces the PictureInfo it reads.
    // Putting the refusal into `picture` lets both kinds of failure share the logging below.
    picture = std::unexpected(
        fmt::format("Memory limit exceeded: a card for a {}×{} picture needs more than {} bytes",
                    picture->width, picture->height, kDecodeBudgetBytes));
  }
  if (!picture) {
    log.error("Failed to decode face image: {}", picture.error());
    return std::unexpected(AppError::image(picture.error()));
  }
  return *picture;
}

Result<RgbaImage> draw_card(const Paths& paths, std::string_view plan_id,
                            std::string_view picture_bytes);

}  // namespace

std::string card_id(std::string_view plan_id) {
  // The test is case-sensitive: "123" becomes "ART123", "ART123" stays, and "art1" becomes
  // "ARTart1".
  if (plan_id.starts_with("ART")) return std::string(plan_id);
  return "ART" + std::string(plan_id);
}

std::string watermark_text() { return fmt::format("Vexra Tools @ {}", identity::kWebsiteDomain); }

Rgba composite(Rgba picture, Rgba card) {
  // With p and c in 0..1: alpha = p.a + c.a − p.a·c.a and
  // colour = (p·p.a + c·c.a·(1 − p.a)) / alpha. Over 0..255 integers that is
  // alpha·255 = D / 255 and colour·255 = N / D with the sums below, so the
  // truncated result is exact.
  const std::uint32_t pa = picture.a;
  const std::uint32_t ca = card.a;
  if (pa == 0) return card;
  if (pa == 255) return picture;
  // The early returns leave pa in 1..254, so d is at least 255 and never zero; n is at most 255³,
  // which fits 32 bits. For p = 200 and pa = 128 over opaque black, d = 65025 and n = 6528000,
  // giving colour 100 and alpha 255.
  const std::uint32_t d = 255 * pa + 255 * ca - pa * ca;
  auto channel = [&](std::uint32_t p, std::uint32_t c) {
    const std::uint32_t n = p * pa * 255 + c * ca * (255 - pa);
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, n / d));
  };
  return {channel(picture.r, card.r), channel(picture.g, card.g), channel(picture.b, card.b),
          static_cast<std::uint8_t>(d / 255)};
}

Result<RgbaImage> render_card_pixels(const Paths& paths, std::string_view plan_id,
                                     std::string_view picture_bytes) {
  auto info = inspect_within_budget(picture_bytes);
  if (!info) return std::unexpected(info.error());
  LargeWorkTurn turn(card_cost(*info));
  return draw_card(paths, plan_id, picture_bytes);
}

namespace {

Result<RgbaImage> draw_card(const Paths& paths, std::string_view plan_id,
                            std::string_view picture_bytes) {
  auto picture = decode_picture(picture_bytes);
  if (!picture) {
    log.error("Failed to decode face image: {}", picture.error());
    return std::unexpected(AppError::image(picture.error()));
  }
  const std::uint32_t w = picture->width;
  const std::uint32_t h = picture->height;
  const std::uint32_t card_width = std::max(w, kMinCardWidth);

  RgbaImage card{card_width, h + kFooterHeight, {}};
  card.pixels.resize(std::size_t{card.width} * card.height * 4);
  // The opaque background comes first, so transparent parts of the picture and the side margins
  // come out black.
  fill(card, 0, 0, card.width, h, kBackground);
  // Centres a narrow picture: one 600 pixels wide starts at column 100 of an 800-pixel card.
  draw_over(card, *picture, (card_width - w) / 2, 0);
  fade_bottom(card, h);
  fill(card, 0, h, card_width, kFooterHeight, kFooterColour);

  const std::string id = card_id(plan_id);
  auto code = card_qr_code(id);
  if (!code) {
    log.error("QR code generation failed for {}: {}", id, code.error());
    return std::unexpected(AppError::general("QR generation failed: " + code.error()));
  }
  // The frame gives the code its light border, since qr_picture adds none: 130 against 120 pixels
  // leaves 5 on each side. The subtraction cannot wrap, because card_width is at least
  // kMinCardWidth.
  fill(card, card_width - 155, h + 15, kQrFrameSize, kQrFrameSize, kQrFrameColour);
  draw_over(card, qr_picture(*code), card_width - 150, h + 20);

  const auto& resources = paths.resource_dir();
  if (!resources) {
    log.error("Failed to get resource dir: {}", resources.error());
    return std::unexpected(AppError::general("Failed to get resource dir: " + resources.error()));
  }
  const fs::path font_path = *resources / "resources" / "fonts" / "NotoSansSC-Regular.ttf";
  // The font is read anew for each card, and a card without its text is not returned: any font
  // failure fails the call.
  auto font_bytes = files::read_whole_file(font_path, kMaxFontBytes);
  if (!font_bytes) {
    log.error("Failed to load font from {}: {}", font_path.string(), font_bytes.error().text);
    return std::unexpected(AppError::io(font_bytes.error().text));
  }
  auto font = Font::parse(std::move(*font_bytes));
  if (!font) {
    log.error("Failed to parse font: {}", font.error());
    return std::unexpected(AppError::general("Failed to parse font: " + font.error()));
  }
  font->draw(card, "ID: " + id, 30, h + 85.0, kIdTextSize, kIdTextColour);
  font->draw(card, watermark_text(), 30, h + 125.0, kWatermarkSize, kWatermarkColour);
  return card;
}

}  // namespace

Result<std::string> render_share_card(const Paths& paths, std::string_view plan_id,
                                      std::string_view picture) {
  auto info = inspect_within_budget(picture);
  if (!info) return std::unexpected(info.error());
  // Held until the function returns, so encoding is covered too. Going through render_card_pixels
  // instead would give the turn up before encoding.
  LargeWorkTurn turn(card_cost(*info));
  auto card = draw_card(paths, plan_id, picture);
  if (!card) return std::unexpected(card.error());
  // Moving the card picks the overload that frees pixels while it filters them; `card` is not used
  // afterwards.
  auto png = encode_png(std::move(*card));
  if (!png) {
    log.error("PNG encoding failed: {}", png.error());
    return std::unexpected(AppError::general("PNG encoding failed: " + png.error()));
  }
  return std::move(*png);
}

std::string base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // The casts to unsigned bytes keep values above 127 from being sign-extended into the
    // neighbouring bits. "ART" packs to 0x415254, whose four 6-bit groups 16, 21, 9, 20 give
    // "QVJU".
    const std::uint32_t n = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16 |
                            std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8 |
                            static_cast<std::uint8_t>(bytes[i + 2]);
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One or two leftover bytes are padded with zero bits and '=' to a full group of four: "A" gives
  // "QQ==" and "AR" gives "QVI=". Empty input skips this and yields an empty string.
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{static_cast<std::uint8_t>(bytes[i])} << 16;
    if (rest == 2) n |= std::uint32_t{static_cast<std::uint8_t>(bytes[i + 1])} << 8;
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string png_data_url(std::string_view png) { return "data:image/png;base64," + base64(png); }

}  // namespace zyphor::modules::share
