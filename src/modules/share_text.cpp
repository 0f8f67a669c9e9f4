// Lines of text on the card: HarfBuzz lays the glyphs out (advances and
// kerning), FreeType rasterises each one at its exact sub-pixel position.

#include <cmath>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include "modules/share.hpp"

namespace zyphor::modules::share {

struct Font::Impl {
  std::string bytes;  // FreeType and HarfBuzz read the font in place
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;

  ~Impl() {
    if (hb_font != nullptr) hb_font_destroy(hb_font);
    if (hb_face != nullptr) hb_face_destroy(hb_face);
    if (blob != nullptr) hb_blob_destroy(blob);
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

std::string freetype_error_text(FT_Error error) {
  if (error == FT_Err_Out_Of_Memory) return "out of memory";
  if (const char* text = FT_Error_String(error); text != nullptr) return text;
  return fmt::format("FreeType error 0x{:02x}", error);
}

std::uint8_t mix(std::uint8_t colour, std::uint8_t card, unsigned coverage) {
  return static_cast<std::uint8_t>((colour * coverage + card * (255 - coverage)) / 255);
}

}  // namespace

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

std::expected<Font, std::string> Font::parse(std::string bytes) {
  auto impl = std::make_unique<Impl>();
  impl->bytes = std::move(bytes);
  if (FT_Error error = FT_Init_FreeType(&impl->library); error != 0) {
    return std::unexpected(freetype_error_text(error));
  }
  if (FT_Error error =
          FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(impl->bytes.data()),
                             static_cast<FT_Long>(impl->bytes.size()), 0, &impl->face);
      error != 0) {
    // Whatever FreeType tripped over (an unknown format, a table that runs
    // past the end of the file, ...), these bytes are not a usable font.
    if (error == FT_Err_Out_Of_Memory) return std::unexpected(freetype_error_text(error));
    return std::unexpected(std::string("InvalidFont"));
  }
  // Only outline fonts can be drawn at any size; the height is measured
  // from ascent to descent, so both must be there.
  if (!FT_IS_SCALABLE(impl->face) || impl->face->ascender - impl->face->descender <= 0) {
    return std::unexpected(std::string("InvalidFont"));
  }
  impl->blob = hb_blob_create(impl->bytes.data(), static_cast<unsigned>(impl->bytes.size()),
                              HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  impl->hb_face = hb_face_create(impl->blob, 0);
  impl->hb_font = hb_font_create(impl->hb_face);
  // Positions come back in font units; they are scaled when drawn.
  const int units = static_cast<int>(impl->face->units_per_EM);
  hb_font_set_scale(impl->hb_font, units, units);
  return Font(std::move(impl));
}

void Font::draw(RgbaImage& card, std::string_view text, double left, double line_top, double size,
                Rgba colour) const {
  FT_Face face = impl_->face;
  // Pixels per font unit, so that ascent to descent is `size` pixels.
  const double scale = size / static_cast<double>(face->ascender - face->descender);
  const double baseline = line_top + face->ascender * scale;
  const auto fixed_scale = static_cast<FT_Fixed>(std::lround(scale * 64.0 * 65536.0));
  const FT_Matrix matrix{fixed_scale, 0, 0, fixed_scale};

  std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(),
                                                                    &hb_buffer_destroy);
  hb_buffer_add_utf8(buffer.get(), text.data(), static_cast<int>(text.size()), 0,
                     static_cast<int>(text.size()));
  hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
  hb_buffer_guess_segment_properties(buffer.get());
  hb_shape(impl_->hb_font, buffer.get(), nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer.get(), &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer.get(), &count);

  const auto width = static_cast<std::int64_t>(card.width);
  const auto height = static_cast<std::int64_t>(card.height);
  std::int64_t pen = 0;  // font units
  for (unsigned i = 0; i < count; ++i) {
    const double origin_x = left + static_cast<double>(pen + positions[i].x_offset) * scale;
    const double origin_y = baseline - positions[i].y_offset * scale;
    pen += positions[i].x_advance;

    if (FT_Load_Glyph(face, glyphs[i].codepoint, FT_LOAD_NO_SCALE) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) continue;
    // Scale the outline to pixels and shift it by the origin's fraction of a
    // pixel; the bitmap then lands on whole pixels at its box's corner.
    const double whole_x = std::floor(origin_x);
    const double whole_y = std::floor(origin_y);
    FT_Outline_Transform(&slot->outline, &matrix);
    FT_Outline_Translate(&slot->outline, std::lround((origin_x - whole_x) * 64.0),
                         -std::lround((origin_y - whole_y) * 64.0));
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;

    const FT_Bitmap& bitmap = slot->bitmap;
    const std::int64_t x0 = static_cast<std::int64_t>(whole_x) + slot->bitmap_left;
    const std::int64_t y0 = static_cast<std::int64_t>(whole_y) - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const std::int64_t y = y0 + row;
      if (y < 0 || y >= height) continue;
      const unsigned char* coverage =
          bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const std::int64_t x = x0 + column;
        const unsigned c = coverage[column];
        if (x < 0 || x >= width || c == 0) continue;
        std::uint8_t* pixel = card.pixels.data() + (y * width + x) * 4;
        pixel[0] = mix(colour.r, pixel[0], c);
        pixel[1] = mix(colour.g, pixel[1], c);
        pixel[2] = mix(colour.b, pixel[2], c);
        pixel[3] = mix(colour.a, pixel[3], c);
      }
    }
  }
}

}  // namespace zyphor::modules::share
