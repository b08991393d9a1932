#pragma once

#include <span>
#include <string>

#include "internal/base/error.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::toolkit::testing {

// One row of the baseline: a rounded box with a text inside, in pixels.
struct RawRow {
  Rect box{};
  float radius = 0;
  Color fill{};
  Point textAt{};
  std::string text{};
  Color ink{};
};

// Draws one headless frame whose rows go straight into ImGui's draw list,
// with the registry's font for `font`: what the kit's layout is measured
// against.
[[nodiscard]] Status DrawRawFrame(Headless& driver, FontKey font, std::span<const RawRow> rows);

}  // namespace qb::toolkit::testing
