#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qb::print {

// The pair kerning of an OpenType font, read from the pair-adjustment
// lookups of its GPOS "kern" feature. FreeType reads only the old 'kern'
// table, which the print fonts do not have. The font data must outlive the
// object; a font without such lookups, or with malformed ones, kerns nothing.
class PairKerning {
 public:
  PairKerning() = default;
  explicit PairKerning(std::span<const std::byte> font);

  // The horizontal adjustment, in font units, between the glyphs `left` and
  // `right`, from the first subtable that covers the pair; 0 when none does.
  int Units(std::uint16_t left, std::uint16_t right) const;

 private:
  // Bounds-checked big-endian reads from the GPOS table; reads past its end
  // give 0, which the lookups treat as "nothing here".
  std::uint16_t U16(std::size_t offset) const;
  std::uint32_t U32(std::size_t offset) const;

  int CoverageIndex(std::size_t coverage, std::uint16_t glyph) const;
  std::uint16_t ClassOf(std::size_t class_def, std::uint16_t glyph) const;
  // True with the adjustment when the pair-adjustment subtable at `subtable`
  // covers the pair.
  bool SubtableUnits(std::size_t subtable, std::uint16_t left, std::uint16_t right,
                     int& units) const;

  std::span<const std::uint8_t> gpos_;
  std::vector<std::size_t> subtables_;  // offsets in gpos_, in lookup order
};

}  // namespace qb::print
