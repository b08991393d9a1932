#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "internal/modules/print/render/image.h"

namespace qb::print {

// The advance of one character in 26.6 fixed point; `found` is false when the
// face has no glyph for it, and the advance is then that of the face's
// missing-glyph box.
struct GlyphAdvance {
  std::int32_t advance = 0;
  bool found = false;
};

// A font at one size and resolution, fully hinted: advances, kerning and
// metrics in whole pixels. A face is made by its renderer for one drawing
// routine and used by one thread; it keeps the glyphs it has loaded while it
// lives and releases them with itself.
class Face {
 public:
  struct Impl;
  explicit Face(std::unique_ptr<Impl> impl);
  Face(Face&&) noexcept;
  Face& operator=(Face&&) noexcept;
  ~Face();

  // The font's height metric (ascent + descent + line gap) and its ascent,
  // each rounded up to whole pixels.
  int LineHeight() const;
  int Ascent() const;

  GlyphAdvance Advance(char32_t c) const;
  // The pair kerning between two characters, 26.6 in whole pixels.
  std::int32_t Kern(char32_t left, char32_t right) const;
  // The advance of a text in 26.6: its characters' advances and the kerning
  // between each pair of neighbours.
  std::int64_t Measure(std::string_view text) const;

  // Draws the glyph of `c` in `colour` with its origin at (pen_x in 26.6,
  // baseline) and returns its advance.
  std::int32_t DrawGlyph(Canvas canvas, char32_t c, std::int64_t pen_x, int baseline,
                         Colour colour) const;

 private:
  std::unique_ptr<Impl> impl_;
};

// Rounds a 26.6 length up to whole pixels.
inline std::int64_t ceilPixels(std::int64_t fixed) { return (fixed + 63) >> 6; }

}  // namespace qb::print
