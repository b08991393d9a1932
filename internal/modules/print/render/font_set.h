#pragma once

#include <array>
#include <memory>

#include "internal/base/error.h"
#include "internal/modules/print/render/face.h"
#include "internal/modules/print/render/fonts.h"
#include "internal/modules/print/render/gpos_kerning.h"

namespace qb::print {

struct FreeTypeLibrary;

// The three print fonts, parsed once and only read afterwards, and the
// faces made from them.
class FontSet {
 public:
  // Parses Inter Regular, Inter Bold and Noto Sans in that order; the first
  // failure is returned as "parse <font name>: <cause>".
  [[nodiscard]] static Result<std::unique_ptr<FontSet>> Parse(const FontFiles& files);
  ~FontSet();

  // A face of `font` at `points` for `dpi`: size × dpi / 72 pixels per em in
  // 26.6 fixed point, rounded to the nearest 1/64, fully hinted. Refuses a
  // resolution outside kMinDpi to kMaxDpi and a size that is not finite or
  // gives fewer than 1/64 or more than 4096 pixels per em.
  [[nodiscard]] Result<Face> OpenFace(Font font, double points, int dpi) const;

 private:
  struct Parsed {
    std::span<const std::byte> data;
    PairKerning kerning;
  };

  FontSet(std::shared_ptr<FreeTypeLibrary> library, std::array<Parsed, 3> fonts);

  std::shared_ptr<FreeTypeLibrary> library_;
  std::array<Parsed, 3> fonts_;
};

}  // namespace qb::print
