#pragma once

#include <string>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/frame/frame.h"

namespace qb::toolkit {

class FontRegistry;

// One frame of `layout` rendered by a window on SDL's offscreen driver (EGL
// on Mesa, no display) at `sizeDp` and `density`, read back as RGBA.
[[nodiscard]] Result<print::Image> CaptureOffscreen(Point sizeDp, float density, FontRegistry& fonts,
                                                    FrameLayout layout);

// The same, for a layout that also draws images: it may make textures in
// the window's store (released ones are freed at the next frame start).
[[nodiscard]] Result<print::Image> CaptureOffscreen(Point sizeDp, float density, FontRegistry& fonts,
                                                    FunctionRef<void(Context&, TextureStore&)> layout);

// Writes the image as a PNG file.
[[nodiscard]] Status SavePNG(const print::Image& image, const std::string& path);

}  // namespace qb::toolkit
