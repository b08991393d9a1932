/*
 * Checks sizes and resolutions before they are used, returning an error that quotes the refused
 * values.
 */
#include "internal/modules/print/render/bounds.h"

#include <fmt/format.h>

namespace qb::print {

// A zero side passes, and a zero width skips the division. With a limit of 24000000, width 6000
// allows heights up to 4000.
[[nodiscard]] Status checkPixelCount(std::string_view what, std::int64_t width, std::int64_t height, std::int64_t limit) {
  if (width < 0 || height < 0) {
    return Fail(fmt::format("invalid {} size {}x{}", what, width, height));
  }
  // Compared by division so that huge sides cannot overflow the product.
  if (width > 0 && height > limit / width) {
    return Fail(fmt::format("{} of {}x{} pixels exceeds the limit of {} pixels", what, width, height, limit));
  }
  return Ok();
}

[[nodiscard]] Status checkResolution(int dpi) {
  if (dpi < kMinDpi || dpi > kMaxDpi) {
    return Fail(fmt::format("resolution of {} dpi is outside {} to {} dpi", dpi, kMinDpi, kMaxDpi));
  }
  return Ok();
}

}  // namespace qb::print
