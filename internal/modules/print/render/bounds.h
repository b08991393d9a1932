#pragma once

#include <cstdint>
#include <string_view>

#include "internal/base/error.h"

namespace qb::print {

// Every image the renderer allocates or decodes is held to this many pixels,
// so that no input (a document, a label size, a logo) can make it allocate
// without bound.
inline constexpr std::int64_t kMaxCanvasPixels = 24'000'000;

// The resolutions the renderer draws at.
inline constexpr int kMinDpi = 72;
inline constexpr int kMaxDpi = 1200;

// Refuses a width or height below 0 and more than kMaxCanvasPixels pixels;
// `what` names the refused thing in the error ("canvas", "image").
[[nodiscard]] Status checkPixelCount(std::string_view what, std::int64_t width, std::int64_t height);

// Refuses a resolution outside kMinDpi to kMaxDpi.
[[nodiscard]] Status checkResolution(int dpi);

}  // namespace qb::print
