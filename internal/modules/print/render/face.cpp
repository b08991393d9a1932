/*
 * Measures and draws text with a FreeType face, working in 26.6 fixed point, where 64 units make a
 * pixel. Characters resolve to a glyph index and advance through GlyphOf; kerning and bitmaps are
 * then looked up by index. All three lookups fill caches in Impl on first use, so even the const
 * methods of Face can modify shared state.
 */
#include <fmt/format.h>

#include "internal/modules/print/render/freetype_face.h"
#include "internal/utf8/utf8.h"

namespace qb::print {
namespace {

// Full hinting quantises advances and kerning to whole pixels.
std::int32_t roundToPixel(std::int64_t fixed) {
  // Adding 32 and clearing the low six bits rounds to the nearest multiple of 64, halves upwards:
  // 95 gives 64, 96 gives 128.
  return static_cast<std::int32_t>((fixed + 32) & ~std::int64_t{63});
}

}  // namespace

// FT_Error_String returns null when FreeType is built without its error texts, hence the numeric
// fallback.
std::string freeTypeError(FT_Error error) {
  if (const char* text = FT_Error_String(error); text != nullptr) return text;
  return fmt::format("FreeType error {:#04x}", error);
}

// The ascii table holds pointers into glyphs, so entries there must keep their address while the
// face is in use.
const Face::Impl::Glyph& Face::Impl::GlyphOf(char32_t c) {
  if (c < ascii.size() && ascii[c] != nullptr) return *ascii[c];
  if (auto it = glyphs.find(c); it != glyphs.end()) return it->second;
  Glyph glyph;
  glyph.index = FT_Get_Char_Index(face, c);
  // Index 0 is the font's missing-glyph shape; it still gets an advance and can be drawn.
  glyph.advance.found = glyph.index != 0;
  // The scaled advance from the metrics table, quantised to whole pixels as
  // full hinting does; for these fonts it equals the advance of the hinted
  // glyph, and it needs no outline loaded, which keeps measuring cheap.
  FT_Fixed advance = 0;
  if (FT_Get_Advance(face, glyph.index, FT_LOAD_NO_HINTING, &advance) == 0) {
    // For example, 10.5 pixels is 688128 in 16.16 and 672 in 26.6, which rounds to 704, or 11
    // pixels.
    glyph.advance.advance = roundToPixel((advance + 512) >> 10);  // 16.16 to 26.6
  }
  const Glyph& kept = glyphs.emplace(c, glyph).first->second;
  if (c < ascii.size()) ascii[c] = &kept;
  return kept;
}

const Face::Impl::Bitmap& Face::Impl::BitmapOf(FT_UInt index) {
  if (auto it = bitmaps.find(index); it != bitmaps.end()) return it->second;
  Bitmap bitmap;
  // If any step fails the bitmap stays empty and is cached that way, so the glyph is not tried
  // again.
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 &&
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0 &&
      face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
    const FT_Bitmap& source = face->glyph->bitmap;
    bitmap.left = face->glyph->bitmap_left;
    bitmap.top = face->glyph->bitmap_top;
    bitmap.width = static_cast<int>(source.width);
    bitmap.rows = static_cast<int>(source.rows);
    bitmap.coverage.resize(static_cast<std::size_t>(bitmap.width) * bitmap.rows);
    for (int row = 0; row < bitmap.rows; ++row) {
      // Rows in FreeType's buffer are pitch bytes apart, which can exceed the width; the copy
      // packs them tightly.
      const unsigned char* line = source.buffer + static_cast<std::ptrdiff_t>(row) * source.pitch;
      std::copy(line, line + bitmap.width,
                bitmap.coverage.begin() + static_cast<std::ptrdiff_t>(row) * bitmap.width);
    }
  }
  return bitmaps.emplace(index, std::move(bitmap)).first->second;
}

Face::Face(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Face::Face(Face&&) noexcept = default;
Face& Face::operator=(Face&&) noexcept = default;
// Defaulted here because destroying the unique_ptr needs the complete Impl type.
Face::~Face() = default;

int Face::LineHeight() const { return impl_->line_height; }
int Face::Ascent() const { return impl_->ascent; }

GlyphAdvance Face::Advance(char32_t c) const { return impl_->GlyphOf(c).advance; }

std::int32_t Face::Impl::KerningOf(FT_UInt left, FT_UInt right) {
  // OpenType glyph indices are 16-bit.
  const std::uint32_t pair = (left << 16) | (right & 0xffff);
  if (auto it = kerning_pixels.find(pair); it != kerning_pixels.end()) return it->second;
  const int units = kerning->Units(static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(right));
  // Kerning comes in font units; x_scale converts it to 26.6 at the current size before rounding.
  const std::int32_t pixels = units == 0 ? 0 : roundToPixel(FT_MulFix(units, face->size->metrics.x_scale));
  return kerning_pixels.emplace(pair, pixels).first->second;
}

std::int32_t Face::Kern(char32_t left, char32_t right) const {
  return impl_->KerningOf(impl_->GlyphOf(left).index, impl_->GlyphOf(right).index);
}

std::int64_t Face::Measure(std::string_view text) const {
  std::int64_t advance = 0;
  // A separate flag is needed because 0 is also a real glyph index.
  bool first = true;
  FT_UInt previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Impl::Glyph& glyph = impl_->GlyphOf(utf8::NextRune(text, i));
    if (!first) advance += impl_->KerningOf(previous, glyph.index);
    advance += glyph.advance.advance;
    previous = glyph.index;
    first = false;
  }
  return advance;
}

std::int32_t Face::DrawGlyph(Canvas canvas, char32_t c, std::int64_t pen_x, int baseline,
                             Colour colour) const {
  const Impl::Glyph& glyph = impl_->GlyphOf(c);
  const Impl::Bitmap& bitmap = impl_->BitmapOf(glyph.index);
  // The pen is rounded to a whole pixel, and top counts upwards from the baseline, so it is
  // subtracted.
  canvas.BlendMask(static_cast<int>((pen_x + 32) >> 6) + bitmap.left, baseline - bitmap.top, bitmap.coverage,
                   bitmap.width, colour);
  // Kerning is not included, so the caller has to add Kern between glyphs to match Measure.
  return glyph.advance.advance;
}

}  // namespace qb::print
