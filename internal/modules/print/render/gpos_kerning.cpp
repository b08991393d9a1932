/*
 * Finds pair kerning directly in a font's GPOS table. The constructor goes from the feature list
 * to the lookups that "kern" features name and keeps only the offsets of their pair-adjustment
 * subtables; Units then tries those offsets in order for one pair of glyph indices. No values are
 * copied out, so each query reads the font bytes again. Once the table is found, reads go through
 * U16 and U32, whose 0 past the end makes a damaged count or format end the search.
 */
#include "internal/modules/print/render/gpos_kerning.h"

#include <algorithm>
#include <bit>

namespace qb::print {
namespace {

// Big-endian like U32, so the two compare directly: "GPOS" is 0x47504F53. The array of 5 is four
// letters and the terminator.
constexpr std::uint32_t Tag(const char (&t)[5]) {
  return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
         (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

constexpr std::uint16_t kLookupPairAdjustment = 2;
constexpr std::uint16_t kLookupExtension = 9;
// Each set bit of a value format stores one 2-byte field, lowest bit first: format 0x5 is 4 bytes,
// with the advance at offset 2.
constexpr std::uint16_t kValueXPlacement = 0x1, kValueYPlacement = 0x2, kValueXAdvance = 0x4;

// Byte size of a value record of the given format: two bytes per field.
std::size_t ValueRecordSize(std::uint16_t format) { return 2 * std::popcount(format); }

// The table with `tag` in an sfnt file, or an empty span.
std::span<const std::uint8_t> FindTable(std::span<const std::uint8_t> font, std::uint32_t tag) {
  auto u16 = [&](std::size_t o) -> std::uint32_t {
    return o + 2 <= font.size() ? (font[o] << 8) | font[o + 1] : 0;
  };
  auto u32 = [&](std::size_t o) -> std::uint32_t { return (u16(o) << 16) | u16(o + 2); };
  const std::uint32_t tables = u16(4);
  for (std::uint32_t i = 0; i < tables; ++i) {
    const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
    if (u32(record) != tag) continue;
    const std::size_t offset = u32(record + 8), length = u32(record + 12);
    // The length is held against what is left after the offset, so no sum can overflow.
    if (offset > font.size() || length > font.size() - offset) return {};
    return font.subspan(offset, length);
  }
  return {};
}

}  // namespace

PairKerning::PairKerning(std::span<const std::byte> font) {
  gpos_ = FindTable(
      {reinterpret_cast<const std::uint8_t*>(font.data()), font.size()}, Tag("GPOS"));
  if (gpos_.empty()) return;
  // The script list, at offset 4, is not read, so the kerning is the same for every script and
  // language.
  const std::size_t features = U16(6), lookups = U16(8);

  // Every lookup that some "kern" feature uses, in lookup-list order.
  std::vector<std::uint16_t> kern_lookups;
  for (std::size_t i = 0, n = U16(features); i < n; ++i) {
    const std::size_t record = features + 2 + 6 * i;
    if (U32(record) != Tag("kern")) continue;
    const std::size_t feature = features + U16(record + 4);
    for (std::size_t j = 0, m = U16(feature + 2); j < m; ++j) {
      kern_lookups.push_back(U16(feature + 4 + 2 * j));
    }
  }
  // Several features may name the same lookup; each is kept once, and the order decides which
  // subtable answers first.
  std::sort(kern_lookups.begin(), kern_lookups.end());
  kern_lookups.erase(std::unique(kern_lookups.begin(), kern_lookups.end()), kern_lookups.end());

  for (std::uint16_t index : kern_lookups) {
    if (index >= U16(lookups)) continue;
    const std::size_t lookup = lookups + U16(lookups + 2 + 2 * std::size_t(index));
    const std::uint16_t type = U16(lookup);
    for (std::size_t s = 0, n = U16(lookup + 4); s < n; ++s) {
      std::size_t subtable = lookup + U16(lookup + 6 + 2 * s);
      if (type == kLookupExtension) {
        // An extension wraps the real subtable behind a 32-bit offset, for data out of reach of 16
        // bits. Stepping through it here lets SubtableUnits see only plain pair adjustments.
        if (U16(subtable) != 1 || U16(subtable + 2) != kLookupPairAdjustment) continue;
        subtable += U32(subtable + 4);
      } else if (type != kLookupPairAdjustment) {
        continue;
      }
      subtables_.push_back(subtable);
    }
  }
}

std::uint16_t PairKerning::U16(std::size_t offset) const {
  // Testing the offset first keeps the subtraction from wrapping. In a table of 10 bytes, offset 8
  // reads and offset 9 gives 0.
  if (offset >= gpos_.size() || gpos_.size() - offset < 2) return 0;
  return static_cast<std::uint16_t>((gpos_[offset] << 8) | gpos_[offset + 1]);
}

std::uint32_t PairKerning::U32(std::size_t offset) const {
  return (std::uint32_t(U16(offset)) << 16) | U16(offset + 2);
}

int PairKerning::CoverageIndex(std::size_t coverage, std::uint16_t glyph) const {
  const std::uint16_t format = U16(coverage);
  const std::size_t count = U16(coverage + 2);
  if (format == 1) {  // sorted glyph array
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::uint16_t g = U16(coverage + 4 + 2 * mid);
      if (g == glyph) return static_cast<int>(mid);
      if (g < glyph) lo = mid + 1; else hi = mid;
    }
  } else if (format == 2) {  // sorted ranges: start, end, index of start
    // A range 40 to 49 whose first index is 12 gives glyph 43 the index 12 + 3 = 15.
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::size_t range = coverage + 4 + 6 * mid;
      if (glyph < U16(range)) hi = mid;
      else if (glyph > U16(range + 2)) lo = mid + 1;
      else return U16(range + 4) + (glyph - U16(range));
    }
  }
  return -1;
}

std::uint16_t PairKerning::ClassOf(std::size_t class_def, std::uint16_t glyph) const {
  const std::uint16_t format = U16(class_def);
  if (format == 1) {  // a class per glyph from a start glyph
    const std::uint16_t start = U16(class_def + 2), count = U16(class_def + 4);
    if (glyph >= start && glyph - start < count) return U16(class_def + 6 + 2 * (glyph - start));
  } else if (format == 2) {  // sorted ranges: start, end, class
    std::size_t lo = 0, hi = U16(class_def + 2);
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::size_t range = class_def + 4 + 6 * mid;
      if (glyph < U16(range)) hi = mid;
      else if (glyph > U16(range + 2)) lo = mid + 1;
      else return U16(range + 4);
    }
  }
  // Class 0 is a real class, that of the glyphs not listed, and not a failure.
  return 0;
}

// True ends the caller's search even when `units` is 0; false leaves `units` as it was.
bool PairKerning::SubtableUnits(std::size_t subtable, std::uint16_t left, std::uint16_t right,
                                int& units) const {
  const std::uint16_t format = U16(subtable);
  const int covered = CoverageIndex(subtable + U16(subtable + 2), left);
  if (covered < 0) return false;
  const std::uint16_t format1 = U16(subtable + 4), format2 = U16(subtable + 6);
  const std::size_t size1 = ValueRecordSize(format1), size2 = ValueRecordSize(format2);
  // The first glyph's advance is what kerning adjusts.
  auto x_advance = [&](std::size_t record) {
    // A subtable that stores no advance still covers its pairs, with 0.
    if ((format1 & kValueXAdvance) == 0) return 0;
    const std::size_t skip = 2 * std::popcount(std::uint16_t(format1 & (kValueXPlacement | kValueYPlacement)));
    // Signed: 0xFFB0 is -80 units.
    return static_cast<int>(static_cast<std::int16_t>(U16(record + skip)));
  };
  if (format == 1) {  // pair sets: per first glyph, sorted second glyphs
    if (static_cast<std::size_t>(covered) >= U16(subtable + 8)) return false;
    const std::size_t set = subtable + U16(subtable + 10 + 2 * std::size_t(covered));
    const std::size_t stride = 2 + size1 + size2;
    std::size_t lo = 0, hi = U16(set);
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const std::size_t record = set + 2 + stride * mid;
      const std::uint16_t second = U16(record);
      if (second == right) {
        units = x_advance(record + 2);
        return true;
      }
      if (second < right) lo = mid + 1; else hi = mid;
    }
    return false;
  }
  if (format == 2) {  // class pairs
    const std::size_t class1 = ClassOf(subtable + U16(subtable + 8), left);
    const std::size_t class2 = ClassOf(subtable + U16(subtable + 10), right);
    const std::size_t count1 = U16(subtable + 12), count2 = U16(subtable + 14);
    if (class1 >= count1 || class2 >= count2) return false;
    // One row per first class: with count2 = 10 and 2 bytes per pair, classes 2 and 3 lie at 16 +
    // 23 × 2 = 62.
    units = x_advance(subtable + 16 + (class1 * count2 + class2) * (size1 + size2));
    // Unlisted right glyphs fall in class 0, so a covered left glyph normally ends the search
    // here.
    return true;
  }
  return false;
}

int PairKerning::Units(std::uint16_t left, std::uint16_t right) const {
  int units = 0;
  for (std::size_t subtable : subtables_) {
    if (SubtableUnits(subtable, left, right, units)) return units;
  }
  return 0;
}

}  // namespace qb::print
