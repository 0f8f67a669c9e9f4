/*
 * Checks the share card pipeline from its small parts up to the finished PNG: prefixing ids,
 * Base64, blending, decoding pictures, encoding PNGs, choosing QR segments and drawing the card.
 * Tests of the parts call the share functions directly and compare with known values or with a
 * slower independent calculation. Tests of the card go through a fixture that supplies a temporary
 * folder and the built resources, then probe single pixels or have an external scanner read the QR
 * code. The expected coordinates all follow from one layout: the picture on top, a 160-row footer
 * below it, and the QR frame placed from the card's right edge.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/files.hpp"
#include "modules/share.hpp"
#include "support/log_capture.hpp"
#include "support/pictures.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
namespace share = modules::share;
using platform::RgbaImage;
using share::Rgba;

// Pixels are stored row by row, four bytes each, so pixel (x, y) starts at (y × width + x) × 4.
// Widening y to size_t first keeps the product out of 32-bit arithmetic. Nothing checks the
// coordinates, so they must lie inside the image.
Rgba at(const RgbaImage& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

std::string text(Rgba c) { return fmt::format("({}, {}, {}, {})", c.r, c.g, c.b, c.a); }

constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// The order of the members matters: paths is built from dir.path(), so dir has to be declared, and
// therefore constructed, before it.
struct ShareCardTest : ::testing::Test {
  testing::TempDir dir;
  Paths paths = Paths::under(dir.path()).with_resource_dir(testing::build_resource_dir());

  // Stops before PNG encoding, so tests can compare raw pixels. GoogleTest's ASSERT macros need a
  // function returning void, so a failure here is recorded with EXPECT and an empty image is
  // returned.
  RgbaImage card(std::string_view plan_id, const RgbaImage& picture) {
    auto pixels = share::render_card_pixels(paths, plan_id, testing::png_bytes(picture));
    EXPECT_TRUE(pixels.has_value()) << (pixels ? "" : pixels.error().message());
    return pixels ? *pixels : RgbaImage{};
  }
  // Reads the code with a separate program, so the drawing is not judged by the library that made
  // it. With --raw the output is the bare text without its symbol type, followed by a newline that
  // callers must include in what they expect. Each call overwrites the same card.png.
  std::string zbar(const std::string& png) {
    const fs::path file = dir / "card.png";
    testing::write_file(file, png);
    auto result = testing::run_process({"/usr/bin/zbarimg", "--raw", "-q", file.string()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    return result.out;
  }
};

// ---- the pieces -------------------------------------------------------------

TEST(CardIdTest, PrefixesArtUnlessAlreadyThere) {
  EXPECT_EQ(share::card_id("12345"), "ART12345");
  EXPECT_EQ(share::card_id("ART12345"), "ART12345");
  // The prefix is matched by exact case and in full: neither "art" nor a partial "AR" counts as
  // present, so both get the whole prefix put in front.
  EXPECT_EQ(share::card_id("art1"), "ARTart1");
  EXPECT_EQ(share::card_id("AR"), "ARTAR");
  EXPECT_EQ(share::card_id(""), "ART");
}

// Lengths 0 to 6 go through each padding case twice. The last pair covers the two symbols that
// differ between alphabets: the bits of fb ff split into 62, 63 and 60, giving "+", "/" and "8",
// where the URL-safe alphabet would have "-" and "_".
TEST(Base64Test, MatchesTheStandardsVectors) {
  for (const auto& [in, out] :
       std::initializer_list<std::pair<std::string, std::string>>{{"", ""},
                                                                  {"f", "Zg=="},
                                                                  {"fo", "Zm8="},
                                                                  {"foo", "Zm9v"},
                                                                  {"foob", "Zm9vYg=="},
                                                                  {"fooba", "Zm9vYmE="},
                                                                  {"foobar", "Zm9vYmFy"},
                                                                  {"\xfb\xff", "+/8="}}) {
    EXPECT_EQ(share::base64(in), out) << in;
  }
  EXPECT_EQ(share::png_data_url("foo"), "data:image/png;base64,Zm9v");
}

// Tries all 65,536 pairs of colour and alpha, because an error in rounding may show up in only a
// few of them. The division truncates: colour 200 at alpha 128 gives 25600 / 255 = 100.39, so 100.
TEST(CompositeTest, OverOpaqueBlackGivesTheColourTimesItsAlphaFullyOpaque) {
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned c = 0; c < 256; ++c) {
      const auto v = static_cast<std::uint8_t>(c);
      const Rgba result = share::composite({v, v, 0, static_cast<std::uint8_t>(a)}, kBlack);
      ASSERT_EQ(result, (Rgba{static_cast<std::uint8_t>(c * a / 255),
                              static_cast<std::uint8_t>(c * a / 255), 0, 255}))
          << "colour " << c << " alpha " << a;
    }
  }
}

// Colours are straight, not premultiplied, so the blended sum is divided by the resulting alpha
// and then truncated. In the first case alpha is 128 + 128 × 127 / 255 = 191.75, stored as 191,
// and red is 200 × 128 / 191.75 = 133.5, stored as 133. Dividing by the already truncated 191
// would give 134, so the fraction has to be kept until the end. The next two cases pin the
// extremes: alpha 0 leaves the card untouched and alpha 255 replaces it.
TEST(CompositeTest, FollowsSourceOverForTranslucentPixels) {
  struct Case {
    Rgba picture, card, expected;
  };
  for (const auto& [picture, card, expected] : std::initializer_list<Case>{
           {{200, 100, 0, 128}, {0, 0, 255, 128}, {133, 66, 84, 191}},
           {{10, 20, 30, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
           {{10, 20, 30, 255}, {1, 2, 3, 4}, {10, 20, 30, 255}},
           {{255, 255, 255, 1}, {0, 0, 0, 0}, {255, 255, 255, 1}},
           {{100, 100, 100, 128}, {255, 255, 255, 255}, {177, 177, 177, 255}},
       }) {
    EXPECT_EQ(share::composite(picture, card), expected) << text(picture) << " over " << text(card);
  }
}

// The first three formats must return the exact pixels, so the picture is a gradient in which
// swapped rows or channels would show.
TEST(DecodePictureTest, ReadsEveryFormatByItsLeadingBytes) {
  const RgbaImage picture = testing::gradient(7, 5, 255);
  struct Case {
    std::string name;
    std::string bytes;
  };
  for (const auto& [name, bytes] : std::initializer_list<Case>{
           {"png", testing::png_bytes(picture)},
           {"webp", testing::webp_bytes(picture)},
           {"tiff", testing::tiff_bytes(picture)},
       }) {
    auto decoded = share::decode_picture(bytes);
    ASSERT_TRUE(decoded.has_value()) << name << ": " << decoded.error();
    EXPECT_EQ(decoded->width, 7u) << name;
    EXPECT_EQ(decoded->height, 5u) << name;
    EXPECT_EQ(decoded->pixels, picture.pixels) << name;
  }

  // JPEG is lossy, so a single flat colour is used and a pixel in the middle may be off by up to 4
  // per channel. The format has no alpha, so the decoder has to fill in 255.
  auto jpeg = share::decode_picture(testing::jpeg_bytes(testing::solid(16, 8, 200, 40, 90)));
  ASSERT_TRUE(jpeg.has_value()) << jpeg.error();
  ASSERT_EQ(jpeg->width, 16u);
  ASSERT_EQ(jpeg->height, 8u);
  const Rgba middle = at(*jpeg, 8, 4);
  EXPECT_NEAR(middle.r, 200, 4);
  EXPECT_NEAR(middle.g, 40, 4);
  EXPECT_NEAR(middle.b, 90, 4);
  EXPECT_EQ(middle.a, 255);

  // The two palette entries, red and then blue, must come out expanded to opaque RGBA.
  auto gif = share::decode_picture(testing::two_pixel_gif());
  ASSERT_TRUE(gif.has_value()) << gif.error();
  EXPECT_EQ(gif->pixels, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));

  // Half floats: 0, 1 and one half (127.5 rounds up).
  RgbaImage levels{3, 1, {0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255}};
  // Each channel of this picture is 0 or 255, which become 0 and 1 as half floats without any
  // rounding, so the round trip can be compared for equality.
  std::string exr = testing::exr_bytes(levels);
  auto decoded_exr = share::decode_picture(exr);
  ASSERT_TRUE(decoded_exr.has_value()) << decoded_exr.error();
  EXPECT_EQ(decoded_exr->pixels, levels.pixels);
}

TEST(DecodePictureTest, KeepsStraightAlphaFromEveryFormat) {
  RgbaImage picture{2, 1, {200, 100, 50, 128, 10, 20, 30, 0}};
  for (const auto& bytes : {testing::png_bytes(picture), testing::webp_bytes(picture)}) {
    auto decoded = share::decode_picture(bytes);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(at(*decoded, 0, 0), (Rgba{200, 100, 50, 128}));
    // Only alpha is compared for the fully transparent pixel, since an encoder may drop colour
    // that cannot be seen.
    EXPECT_EQ(at(*decoded, 1, 0).a, 0);
  }
  auto tiff = share::decode_picture(testing::tiff_bytes(picture));
  ASSERT_TRUE(tiff.has_value()) << tiff.error();
  const Rgba pixel = at(*tiff, 0, 0);
  EXPECT_EQ(pixel.a, 128);
  // The margin of 1 leaves room for rounding when colour is multiplied by alpha and divided back:
  // at alpha 128, 200 becomes 100, and 100 × 255 / 128 is 199.
  EXPECT_NEAR(pixel.r, 200, 1);
  EXPECT_NEAR(pixel.g, 100, 1);
  EXPECT_NEAR(pixel.b, 50, 1);
}

// A PNG's bytes with its header's size replaced.
std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string png = testing::png_bytes(testing::gradient(1, 1));
  for (int i = 0; i < 4; ++i) {
    // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte
    // type, which puts the width at byte 16 and the height at byte 20, both with the highest byte
    // first. A width of 11000 is written as 00 00 2A F8. The chunk's CRC stays that of the 1×1
    // picture, so tests using this rely on the size being judged without a matching CRC.
    png[16 + i] = static_cast<char>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<char>(height >> (24 - 8 * i));
  }
  return png;
}

// A JPEG whose first Huffman table declares 255 codes of every length.
std::string jpeg_with_oversized_huffman_table() {
  std::string jpeg = testing::jpeg_bytes(testing::gradient(8, 8));
  const auto dht = jpeg.find("\xff\xc4");
  EXPECT_NE(dht, std::string::npos);
  // After the two marker bytes come a two-byte length and one byte for the table's class and
  // number, so the sixteen code counts start at offset 5. Setting each to 255 declares 16 × 255 =
  // 4080 codes.
  for (std::size_t i = 0; i < 16; ++i) jpeg[dht + 5 + i] = '\xff';
  return jpeg;
}

// A PNG with an empty IDAT chunk right after its header.
std::string png_with_empty_first_idat() {
  std::string png = testing::png_bytes(testing::gradient(4, 4));
  // The chunk is a zero length, the type and a CRC, 12 bytes in total. The size is passed
  // explicitly because the text begins with NUL bytes, at which a plain C string would end.
  const std::string empty_idat("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12);
  // 33 is the first byte after the header chunk: 8 bytes of signature, then 4 of length, 4 of
  // type, 13 of data and 4 of CRC.
  png.insert(33, empty_idat);
  return png;
}

// Only the start of each message is compared. Where the rest is the decoding library's own
// wording, the case gives just the format's name, and the last check makes sure some reason
// follows it.
TEST(DecodePictureTest, EveryFailureNamesItsFormatAndItsReason) {
  const std::string png = testing::png_bytes(testing::gradient(8, 8));
  const std::string jpeg = testing::jpeg_bytes(testing::gradient(8, 8));
  const std::string gif = testing::two_pixel_gif();
  const std::string webp = testing::webp_bytes(testing::gradient(8, 8));
  struct Case {
    std::string name;
    std::string bytes;
    std::string error_start;
  };
  // The size cases also guard the arithmetic: 2^31 × 2^31 × 4 is 2^64, which wraps to 0 in 64 bits
  // and would then fit any budget. Literals containing NUL bytes carry their length, or they would
  // be cut at the first one.
  for (const auto& [name, bytes, error_start] : std::initializer_list<Case>{
           {"html", "<!DOCTYPE html><html><body>Not Found</body></html>",
            "The image format could not be determined"},
           {"empty", "", "The image format could not be determined"},
           {"png signature alone", png.substr(0, 8), "PNG: the file ends inside its header"},
           {"png cut in its header", png.substr(0, 20), "PNG: the file ends inside its header"},
           {"png cut in half", png.substr(0, png.size() / 2), "PNG: "},
           {"png without its pixels", png.substr(0, 33), "PNG: "},
           {"png of 0 × 5", png_claiming(0, 5), "PNG: the picture has no pixels (0×5)"},
           // stb_image would copy it from a null pointer (found by fuzzing).
           {"png with an empty first IDAT", png_with_empty_first_idat(),
            "PNG: an empty IDAT chunk comes before the picture data"},
           {"png of 100000 × 100000", png_claiming(100'000, 100'000),
            "Memory limit exceeded: decoding a 100000×100000 picture"},
           {"png of 2^31 × 2^31", png_claiming(0x80000000u, 0x80000000u),
            "Memory limit exceeded: decoding a 2147483648×2147483648 picture"},
           {"jpeg markers alone", jpeg.substr(0, 3), "JPEG: "},
           {"jpeg cut in half", jpeg.substr(0, jpeg.size() / 2), "JPEG: "},
           {"jpeg without a frame", std::string("\xff\xd8\xff\xd9", 4), "JPEG: "},
           // stb_image would write past its table (found by fuzzing).
           {"jpeg with a Huffman table of 4080 codes", jpeg_with_oversized_huffman_table(),
            "JPEG: a Huffman table declares 4080 codes, more than 256"},
           {"gif header alone", gif.substr(0, 6), "GIF: the file ends inside its header"},
           {"gif cut short", gif.substr(0, 14), "GIF: "},
           {"bad webp", std::string("RIFF\x10\0\0\0WEBPVP8 garbage", 23), "WebP: "},
           {"webp cut in half", webp.substr(0, webp.size() / 2), "WebP: "},
           {"bad tiff", std::string("II*\0\xff\xff\xff\x7f", 8), "TIFF: "},
           {"bad exr", std::string("\x76\x2f\x31\x01\x02\0\0\0", 8), "OpenEXR: "},
       }) {
    SCOPED_TRACE(name);
    auto decoded = share::decode_picture(bytes);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_TRUE(decoded.error().starts_with(error_start)) << decoded.error();
    // A reason follows the format's name.
    EXPECT_FALSE(decoded.error().ends_with(": ")) << decoded.error();
  }
}

// The pictures the fuzz target found faults with (and its seeds): each
// decodes or fails with a reason, and never reads or writes out of bounds
// (which the sanitizers' run of this test would stop at).
TEST(DecodePictureTest, ThePicturesTheFuzzerFoundFailCleanly) {
  const std::filesystem::path corpus =
      std::filesystem::path(ZYPHOR_SOURCE_DIR) / "fuzz" / "corpus" / "picture";
  // These files must fail with the given start of message. Other files in the folder may decode or
  // fail, as long as a failure gives a reason.
  const std::map<std::string, std::string> found = {
      {"huffman_table_overflow.jpg", "JPEG: a Huffman table declares "},
      {"huffman_table_overflow_2.jpg", "JPEG: a Huffman table declares "},
      {"empty_first_idat.png", "PNG: an empty IDAT chunk comes before the picture data"},
      {"exr_offset_past_the_end.exr", "OpenEXR: "},
  };
  // Counts the named files met in the folder. Without the final comparison, a renamed or deleted
  // file would drop out of the loop and the test would still pass.
  std::size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    auto decoded = share::decode_picture(testing::read_file(entry.path()));
    if (auto known = found.find(name); known != found.end()) {
      ++seen;
      ASSERT_FALSE(decoded.has_value());
      EXPECT_TRUE(decoded.error().starts_with(known->second)) << decoded.error();
    }
    if (!decoded) {
      EXPECT_FALSE(decoded.error().ends_with(": ")) << decoded.error();
    }
  }
  EXPECT_EQ(seen, found.size());
}

TEST(DecodePictureTest, ChecksTheMemoryBudgetBeforeDecoding) {
  const RgbaImage picture = testing::gradient(100, 10);
  for (const auto& bytes :
       {testing::png_bytes(picture), testing::jpeg_bytes(picture), testing::webp_bytes(picture),
        testing::tiff_bytes(picture), testing::exr_bytes(picture)}) {
    // Gives the size and the memory needed without decoding; the budget passed to decode_picture
    // below is taken from it.
    auto info = share::inspect_picture(bytes);
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->width, 100u);
    EXPECT_EQ(info->height, 10u);
    // At least the RGBA result, and within what any decoder here needs.
    EXPECT_GE(info->decode_bytes, 100u * 10 * 4);
    // The ceiling is 32 bytes a pixel, plus the file itself, plus 64 MiB of fixed working space.
    // It keeps an estimate from growing so large that ordinary pictures are refused.
    EXPECT_LE(info->decode_bytes, 100u * 10 * 32 + bytes.size() + 64 * 1024 * 1024);
    auto decoded = share::decode_picture(bytes, info->decode_bytes);
    EXPECT_TRUE(decoded.has_value()) << decoded.error();
    // The limit is inclusive: a budget equal to the estimate is enough, and one byte less is
    // refused with that smaller number in the message.
    auto refused = share::decode_picture(bytes, info->decode_bytes - 1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              fmt::format("Memory limit exceeded: decoding a 100×10 picture needs more than {} "
                          "bytes",
                          info->decode_bytes - 1));
  }
}

TEST(DecodePictureTest, ACardCountsTheDecodingTheDrawingAndTheEncoding) {
  auto small = share::inspect_picture(testing::png_bytes(testing::gradient(100, 10)));
  ASSERT_TRUE(small.has_value());
  // Even a small picture is drawn on an 800-pixel card with its footer.
  const std::uint64_t card = 800u * (10 + share::kFooterHeight) * 4;
  // With the footer's 160 rows a card for this picture takes 800 × 170 × 4 = 544,000 bytes. The
  // cost must lie between two and three times that, although the picture itself has only 1,000
  // pixels.
  EXPECT_GE(share::card_cost(*small), 2 * card);
  EXPECT_LE(share::card_cost(*small), 3 * card);

  // The file really holds a single pixel, so the cost has to come from the size in the header.
  // 11,000 × 11,000 × 8 is 968,000,000 bytes, and the cost must also exceed the decoding budget.
  auto large = share::inspect_picture(png_claiming(11'000, 11'000));
  ASSERT_TRUE(large.has_value());
  EXPECT_GT(share::card_cost(*large), std::uint64_t{11'000} * 11'000 * 8);
  EXPECT_GT(share::card_cost(*large), share::kDecodeBudgetBytes);
}

// Includes fully transparent pixels with a colour of their own and partly transparent ones, so an
// encoder that premultiplied or cleared hidden colour would fail here.
TEST(EncodePngTest, WritesValidRgbaPngsThatReadBackExactly) {
  for (const RgbaImage& image :
       {testing::gradient(1, 1), testing::gradient(33, 17, 77), testing::solid(300, 2, 9, 8, 7),
        RgbaImage{2, 2, {0, 0, 0, 0, 255, 255, 255, 255, 1, 2, 3, 4, 250, 5, 128, 9}}}) {
    auto png = share::encode_png(image);
    ASSERT_TRUE(png.has_value()) << png.error();
    const RgbaImage read = testing::read_png(*png);
    EXPECT_EQ(read.width, image.width);
    EXPECT_EQ(read.height, image.height);
    EXPECT_EQ(read.pixels, image.pixels);
  }
  // An image without pixels is refused, and so is one whose buffer does not match its size: 2 × 2
  // pixels need 16 bytes, not 3.
  EXPECT_FALSE(share::encode_png(RgbaImage{0, 5, {}}).has_value());
  EXPECT_FALSE(share::encode_png(RgbaImage{2, 2, {1, 2, 3}}).has_value());
}

// ---- QR code -------------------------------------------------------------------

// Every way of giving each character a mode, for short texts: the fewest bits
// any of them needs, to hold the dynamic programme to.
int fewest_bits_by_search(const std::string& text, int version) {
  using qrcodegen::QrSegment;
  // Mode 0 is numeric, 1 is alphanumeric with its 45 characters, and 2 is bytes. Bytes accept
  // anything, so each text has at least one valid assignment and the search always finds a result.
  auto allowed = [](char c, int mode) {
    if (mode == 0) return c >= '0' && c <= '9';
    if (mode == 1)
      return std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:").find(c) !=
             std::string_view::npos;
    return true;
  };
  // Cost of one segment: 4 bits for the mode, a character count whose width depends on mode and
  // version, then the data.
  auto run_bits = [&](int mode, int count) {
    const QrSegment::Mode& m = mode == 0   ? QrSegment::Mode::NUMERIC
                               : mode == 1 ? QrSegment::Mode::ALPHANUMERIC
                                           : QrSegment::Mode::BYTE;
    // Three digits take 10 bits, with 4 for one left over and 7 for two; a pair of alphanumeric
    // characters takes 11 bits and a single one 6. Eight digits therefore need 2 × 10 + 7 = 27
    // bits.
    int data = mode == 0   ? count / 3 * 10 + (count % 3 == 1   ? 4
                                               : count % 3 == 2 ? 7
                                                                : 0)
               : mode == 1 ? count / 2 * 11 + (count % 2) * 6
                           : count * 8;
    return 4 + m.numCharCountBits(version) + data;
  };
  int best = 1 << 30;
  std::vector<int> modes(text.size());
  // Tries the modes for character i and then recurses, held in a std::function so that the lambda
  // can call itself. The work grows up to threefold with each character: "ART0123456789" already
  // has 2³ × 3¹⁰ = 472,392 assignments, so the texts must stay short.
  std::function<void(std::size_t)> choose = [&](std::size_t i) {
    if (i == text.size()) {
      int bits = 0;
      // Neighbours with the same mode form one run and pay for one segment header, so switching
      // modes is only worthwhile when it saves more than the header costs.
      for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        while (end < text.size() && modes[end] == modes[start]) ++end;
        bits += run_bits(modes[start], static_cast<int>(end - start));
        start = end;
      }
      best = std::min(best, bits);
      return;
    }
    for (int mode = 0; mode < 3; ++mode) {
      if (!allowed(text[i], mode)) continue;
      // Nothing has to be undone after the recursion, because the next mode overwrites this entry
      // and a leaf is only scored once all entries are set.
      modes[i] = mode;
      choose(i + 1);
    }
  };
  choose(0);
  return best;
}

TEST(QrSegmentsTest, GiveTheShortestBitStream) {
  for (const char* text : {"ART12345", "ART0123456789", "ARTabc123", "ART1a2B3c", "12A3456",
                           "ARTÄ99", "AB12345CD", "a1234567b", "A1B2C3D4", "0", "ART"}) {
    // The width of the character count changes at versions 10 and 27, so these three versions
    // cover each group of widths, and the best split can differ between them.
    for (int version : {1, 10, 27}) {
      const auto segments = share::shortest_segments(text, version);
      EXPECT_EQ(qrcodegen::QrSegment::getTotalBits(segments, version),
                fewest_bits_by_search(text, version))
          << text << " at version " << version;
      // Segments that lost or repeated a character could look cheap, so their lengths must add up
      // to the text's length in bytes. A character such as Ä counts once for each of its bytes.
      int characters = 0;
      for (const auto& segment : segments) characters += segment.getNumChars();
      EXPECT_EQ(characters, static_cast<int>(std::string_view(text).size())) << text;
    }
  }
  // Here one alphanumeric segment wins: 4 + 9 + 44 = 57 bits, while a separate numeric segment for
  // the digits would bring it to 30 + 31 = 61. With thirty digits below, the split wins: 30 + (4 +
  // 10 + 100) = 144 against 195 unsplit.
  EXPECT_EQ(qrcodegen::QrSegment::getTotalBits(share::shortest_segments("ART12345", 1), 1), 57);
  EXPECT_EQ(qrcodegen::QrSegment::getTotalBits(
                share::shortest_segments("ART" + std::string(30, '7'), 1), 1),
            144);
}

// qrcodegen can raise the correction level by itself when the data leaves room, as "ART1" does in
// version 1, so the level is checked for each id as well as the version.
TEST(CardQrCodeTest, UsesLevelMAndTheSmallestVersion) {
  struct Case {
    std::string id;
    int version;
  };
  for (const auto& [id, version] : std::initializer_list<Case>{
           {"ART1", 1},
           {"ART12345", 1},
           {"ARTabcdefghijklmnopqrstuvw", 2},  // 26 bytes fill version 2 exactly
           {"ARTabcdefghijklmnopqrstuvwx", 3},
           {"ART" + std::string(2328, 'a'), 40},  // the most bytes version 40 holds at M
       }) {
    auto code = share::card_qr_code(id);
    ASSERT_TRUE(code.has_value()) << id.size() << ": " << code.error();
    EXPECT_EQ(code->getErrorCorrectionLevel(), qrcodegen::QrCode::Ecc::MEDIUM) << id.size();
    EXPECT_EQ(code->getVersion(), version) << id.size();
  }
  // One byte more than the largest version holds has to come back as an error value, not as an
  // exception.
  EXPECT_EQ(share::card_qr_code("ART" + std::string(2329, 'a')),
            std::unexpected(std::string("data too long")));
}

TEST(QrPictureTest, SamplesEightPixelModulesDownTo120) {
  std::set<int> sizes;
  // The lengths are chosen to give four different symbol sizes, which the check on sizes at the
  // end confirms.
  for (std::size_t length : {1, 23, 100, 300}) {
    auto code = share::card_qr_code("ART" + std::string(length, 'x'));
    ASSERT_TRUE(code.has_value());
    const int version = code->getVersion();
    sizes.insert(code->getSize());
    const RgbaImage image = share::qr_picture(*code);
    ASSERT_EQ(image.width, 120u);
    ASSERT_EQ(image.height, 120u);
    // Pixel d shows source pixel floor((d + 0.5) × 8n / 120) of the drawing
    // with 8-pixel modules.
    const int n = code->getSize();
    // For a code of 21 modules the step is 168 / 120 = 1.4 source pixels. Pixel 5 samples
    // floor(7.7) = 7, still module 0, and pixel 6 samples floor(9.1) = 9, which is module 1, so
    // the first module is 6 pixels wide.
    auto module_of = [n](int d) {
      return static_cast<int>(std::floor((d + 0.5) * (8.0 * n / 120.0))) / 8;
    };
    std::vector<int> widths(static_cast<std::size_t>(n));
    // Counts how many output pixels each module receives along one axis; rows and columns are
    // sampled alike.
    for (int d = 0; d < 120; ++d) ++widths[static_cast<std::size_t>(module_of(d))];
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 120; ++x) {
        const Rgba expected = code->getModule(module_of(x), module_of(y)) ? kBlack : kWhite;
        ASSERT_EQ(at(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)), expected)
            << x << "," << y;
      }
    }
    const auto [narrowest, widest] = std::minmax_element(widths.begin(), widths.end());
    // None of these sizes divides 120, so modules must come in exactly two widths, one pixel
    // apart. For 21 modules they are 5 and 6, and 120 / 21 gives the narrower one.
    EXPECT_EQ(*widest - *narrowest, 1) << "version " << version;
    EXPECT_EQ(*narrowest, 120 / n) << "version " << version;
  }
  EXPECT_EQ(sizes.size(), 4u);
}

// ---- the card -------------------------------------------------------------------

TEST_F(ShareCardTest, ANarrowPictureIsCentredOnAn800PixelCard) {
  const RgbaImage picture = testing::gradient(600, 800);
  const RgbaImage result = card("ART1", picture);
  ASSERT_EQ(result.width, 800u);
  ASSERT_EQ(result.height, 960u);
  EXPECT_EQ(at(result, 99, 0), kBlack);
  // The side margins are (800 - 600) / 2 = 100 columns each. Picture pixels are compared only up
  // to row 759, because the last 40 of the 800 rows are darkened.
  EXPECT_EQ(at(result, 100, 0), at(picture, 0, 0));
  EXPECT_EQ(at(result, 699, 759), at(picture, 599, 759));
  EXPECT_EQ(at(result, 700, 0), kBlack);
  // The QR frame at x 645, y 815, 130 × 130, the code 5 pixels inside it.
  EXPECT_EQ(at(result, 644, 815), share::kFooterColour);
  // The frame covers columns 645 to 774 and rows 815 to 944 inclusive. The checks take a pixel on
  // either side of its edges, so a shift of one pixel fails.
  EXPECT_EQ(at(result, 645, 815), kWhite);
  EXPECT_EQ(at(result, 645, 814), share::kFooterColour);
  EXPECT_EQ(at(result, 774, 944), kWhite);
  EXPECT_EQ(at(result, 775, 944), share::kFooterColour);
  EXPECT_EQ(at(result, 774, 945), share::kFooterColour);
  EXPECT_EQ(at(result, 649, 820), kWhite);
  EXPECT_EQ(at(result, 650, 820), kBlack);  // finder pattern corner
  EXPECT_EQ(at(result, 769, 820), kBlack);  // the top-right finder pattern
  EXPECT_EQ(at(result, 650, 939), kBlack);  // the bottom-left finder pattern
  EXPECT_EQ(at(result, 770, 820), kWhite);
}

TEST_F(ShareCardTest, AWidePictureWidensTheCardAndMovesTheCode) {
  const RgbaImage result = card("ART1", testing::gradient(1200, 900));
  ASSERT_EQ(result.width, 1200u);
  // 900 picture rows and 160 footer rows. The frame keeps its distance of 155 from the right edge
  // and 15 from the footer's top, so it moves to x 1200 - 155 = 1045 and y 915, with the code 5
  // pixels further in.
  ASSERT_EQ(result.height, 1060u);
  EXPECT_EQ(at(result, 0, 0), at(testing::gradient(1200, 900), 0, 0));
  EXPECT_EQ(at(result, 1044, 915), share::kFooterColour);
  EXPECT_EQ(at(result, 1045, 915), kWhite);
  EXPECT_EQ(at(result, 1050, 920), kBlack);
}

TEST_F(ShareCardTest, PlanIdsWithAndWithoutThePrefixGiveTheSameCardAndCode) {
  const std::string picture = testing::jpeg_bytes(testing::gradient(640, 480));
  auto plain = share::render_share_card(paths, "12345", picture);
  auto prefixed = share::render_share_card(paths, "ART12345", picture);
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  ASSERT_TRUE(prefixed.has_value()) << prefixed.error().message();
  // Compares the finished files byte for byte, which also requires that rendering the same card
  // twice gives identical output.
  EXPECT_EQ(*plain, *prefixed);
  EXPECT_EQ(zbar(*plain), "ART12345\n");
}

TEST_F(ShareCardTest, LongerIdsStillScan) {
  // The ids lead to different encodings: a long run of digits, lower-case letters that need byte
  // mode, and multi-byte characters. The scanner must return the same bytes in each case.
  for (const std::string& id : {std::string("ART1234567890123456789012"),
                                std::string("ARTab-CD_9.x/Q:Z"), std::string("ART中文12")}) {
    auto png = share::render_share_card(paths, id,
                                        testing::png_bytes(testing::solid(300, 300, 90, 90, 90)));
    ASSERT_TRUE(png.has_value()) << png.error().message();
    EXPECT_EQ(zbar(*png), id + "\n");
  }
}

TEST_F(ShareCardTest, TheFooterCarriesTheIdTextAndAFaintWatermark) {
  const std::uint32_t h = 300;
  auto png = share::render_share_card(paths, "ART77",
                                      testing::png_bytes(testing::solid(800, h, 50, 60, 70)));
  ASSERT_TRUE(png.has_value());
  const RgbaImage result = testing::read_png(*png);
  ASSERT_EQ(result.height, h + 160);

  // Each channel is mixed with the text colour by the glyph's coverage
  // (twice where neighbouring glyphs overlap), so the watermark leaves grey
  // pixels whose alpha lies between its own 100 and the footer's 255.
  bool id_text_full = false;
  bool watermark_seen = false;
  std::uint32_t translucent = 0;
  for (std::uint32_t y = h; y < result.height; ++y) {
    // Stops at column 640, just left of the QR frame at 645, so only the footer and its two lines
    // of text are examined.
    for (std::uint32_t x = 0; x < 640; ++x) {
      const Rgba p = at(result, x, y);
      if (p.a < 255) {
        ++translucent;
        // Only the watermark line mixes alpha in.
        ASSERT_GE(y, h + 125) << x << "," << y;
        ASSERT_LT(y, h + 125 + 20) << x << "," << y;
        ASSERT_GE(x, 30u) << x << "," << y;
        // A pixel that mixes footer and watermark can be no darker than 17 and no more transparent
        // than alpha 100, and its three channels stay equal.
        ASSERT_TRUE(p.r == p.g && p.g == p.b && p.r >= 17 && p.a >= 100) << text(p);
        watermark_seen = true;
      } else if (p != share::kFooterColour) {
        // ID text: grey between the footer and the text colour.
        ASSERT_GE(y, h + 85) << x << "," << y;
        ASSERT_LT(y, h + 85 + 20) << x << "," << y;
        ASSERT_TRUE(p.r == p.g && p.g == p.b && p.r > 17 && p.r <= 170) << text(p);
        // Edges of glyphs give in-between greys, so at least one pixel must reach the full text
        // colour to show that the id was drawn at its intended strength.
        id_text_full |= p == share::kIdTextColour;
      }
    }
  }
  EXPECT_TRUE(id_text_full);
  EXPECT_TRUE(watermark_seen);
  EXPECT_GT(translucent, 100u);
  // Outside the footer's text nothing is translucent.
  for (std::uint32_t y = 0; y < result.height; ++y) {
    for (std::uint32_t x = 640; x < result.width; ++x) ASSERT_EQ(at(result, x, y).a, 255);
  }
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < 640; ++x) ASSERT_EQ(at(result, x, y).a, 255);
  }
}

TEST_F(ShareCardTest, TheLast40RowsFadeToBlack) {
  const RgbaImage result = card("ART1", testing::solid(800, 100, 200, 100, 50));
  // The darkness grows by 255 / 40 a row from row 60, truncated at each step. Row 60 still has 0,
  // row 61 has 6 and row 80 has 127.
  auto expected = [](std::uint32_t row) {
    const std::uint32_t a = row < 60 ? 0 : (row - 60) * 255 / 40;
    return Rgba{static_cast<std::uint8_t>(200 * (255 - a) / 255),
                static_cast<std::uint8_t>(100 * (255 - a) / 255),
                static_cast<std::uint8_t>(50 * (255 - a) / 255), 255};
  };
  for (std::uint32_t y : {0u, 59u, 60u, 61u, 80u, 98u, 99u}) {
    EXPECT_EQ(at(result, 400, y), expected(y)) << "row " << y;
    EXPECT_EQ(at(result, 0, y), expected(y)) << "row " << y;
  }
  // Written out as numbers so the check does not depend on the formula above. Row 99 has darkness
  // 39 × 255 / 40 = 248, leaving 7 / 255 of the colour: 200 becomes 5, so the last row is not
  // quite black.
  EXPECT_EQ(at(result, 0, 99), (Rgba{5, 2, 1, 255}));
  EXPECT_EQ(at(result, 0, 100), share::kFooterColour);
}

// The fade keeps its 40-row slope instead of being squeezed into 10 rows, so the picture's last
// row is still at 155 when the footer begins.
TEST_F(ShareCardTest, AShortPictureFadesOverAllItsRows) {
  const RgbaImage result = card("ART1", testing::solid(800, 10, 200, 200, 200));
  // Factors (255 - floor(y × 255 / 40)) / 255: from 1 down to 198/255 ≈ 0.78.
  const std::uint8_t expected[10] = {200, 195, 190, 185, 180, 175, 170, 165, 160, 155};
  for (std::uint32_t y = 0; y < 10; ++y)
    EXPECT_EQ(at(result, 123, y).r, expected[y]) << "row " << y;
  EXPECT_EQ(result.height, 170u);
}

TEST_F(ShareCardTest, TransparentPixelsShowTheBlackCard) {
  RgbaImage picture = testing::solid(800, 100, 240, 120, 60, 0);
  // Offset 3 is the alpha byte. Row 50 is made half transparent because it lies above row 60,
  // where the fade would start to change the result.
  for (std::uint32_t x = 0; x < 800; ++x) picture.pixels[(50 * 800 + x) * 4 + 3] = 128;
  const RgbaImage result = card("ART1", picture);
  EXPECT_EQ(at(result, 10, 10), kBlack);
  EXPECT_EQ(at(result, 10, 50), (Rgba{120, 60, 30, 255}));
}

TEST_F(ShareCardTest, ALongIdIsDrawnOverTheQrFrame) {
  const std::string id = "ART" + std::string(70, 'W');
  const RgbaImage result = card(id, testing::solid(800, 100, 0, 0, 0));
  bool grey_in_frame = false;
  for (std::uint32_t y = 100 + 85; y < 100 + 105; ++y) {
    for (std::uint32_t x = 645; x < 775; ++x) {
      const Rgba p = at(result, x, y);
      // Inside the frame the card itself draws only black and white, so any other grey must come
      // from the edges of letters. The value 17 is the footer's own shade and is left out as well.
      grey_in_frame |= p.r > 0 && p.r < 255 && p.r != 17;
    }
  }
  EXPECT_TRUE(grey_in_frame);
}

// The cases follow the stages of rendering: decoding the picture, making the QR code, finding the
// resource folder, reading the font and parsing it. Each breaks one input and keeps the others
// usable up to that point. The log is checked through its last line, so each check must come
// before the next render.
TEST_F(ShareCardTest, FailuresAreReportedInOrderWithTheirMessages) {
  const std::string picture = testing::png_bytes(testing::gradient(50, 50));
  testing::LogCapture capture;

  auto html = share::render_share_card(paths, "ART1", "<html><body>502 Bad Gateway</body></html>");
  ASSERT_FALSE(html.has_value());
  EXPECT_EQ(html.error().kind, ErrorKind::Image);
  EXPECT_EQ(
      capture.lines().back(),
      "[Zyphor_lib::modules::share][ERROR] Failed to decode face image: " + html.error().detail);

  // With its prefix the id has 2,403 bytes, above the 2,331 that fit. The log names the prefixed
  // id, while the returned error leaves it out.
  auto too_long = share::render_share_card(paths, std::string(2400, 'a'), picture);
  EXPECT_EQ(too_long, std::unexpected(AppError::general("QR generation failed: data too long")));
  EXPECT_EQ(capture.lines().back(),
            "[Zyphor_lib::modules::share][ERROR] QR code generation failed for ART" +
                std::string(2400, 'a') + ": data too long");

  // Paths can carry the reason why there is no resource folder. It only becomes an error when
  // rendering needs the folder.
  const Paths no_resources =
      Paths::under(dir.path()).with_resource_dir(std::unexpected(std::string("no folder")));
  EXPECT_EQ(share::render_share_card(no_resources, "ART1", picture),
            std::unexpected(AppError::general("Failed to get resource dir: no folder")));
  EXPECT_EQ(capture.lines().back(),
            "[Zyphor_lib::modules::share][ERROR] Failed to get resource dir: no folder");

  // The temporary folder exists but has no font in it, so this fails on reading the file, not on
  // finding the folder.
  const Paths missing_font = Paths::under(dir.path()).with_resource_dir(dir.path());
  const fs::path font = dir.path() / "resources" / "fonts" / "NotoSansSC-Regular.ttf";
  EXPECT_EQ(share::render_share_card(missing_font, "ART1", picture),
            std::unexpected(AppError::io("No such file or directory (os error 2)")));
  EXPECT_EQ(capture.lines().back(),
            "[Zyphor_lib::modules::share][ERROR] Failed to load font from " + font.string() +
                ": No such file or directory (os error 2)");

  // From here the same paths lead to a file that exists, so reading succeeds and parsing is what
  // fails. An empty file must give the same error as one with the wrong content.
  fs::create_directories(font.parent_path());
  for (const char* not_a_font : {"this is not a font", ""}) {
    testing::write_file(font, not_a_font);
    EXPECT_EQ(share::render_share_card(missing_font, "ART1", picture),
              std::unexpected(AppError::general("Failed to parse font: InvalidFont")));
    EXPECT_EQ(capture.lines().back(),
              "[Zyphor_lib::modules::share][ERROR] Failed to parse font: InvalidFont");
  }
}

}  // namespace
}  // namespace zyphor
