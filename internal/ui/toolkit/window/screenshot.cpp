/*
 * Renders a layout once in a temporary offscreen window and writes images out as PNG. The window
 * lives just for the capture call, so the image is what remains of it.
 */
#include "internal/ui/toolkit/window/screenshot.h"

#include <fstream>

#include "internal/modules/print/render/png.h"
#include "internal/ui/toolkit/window/window.h"

namespace qb::toolkit {

Result<print::Image> CaptureOffscreen(Point sizeDp, float density, FontRegistry& fonts, FrameLayout layout) {
  auto window = Window::New({.title = "capture", .sizeDp = sizeDp, .offscreen = true, .density = density}, fonts);
  if (!window) return Fail(Wrap(window.error(), "offscreen window"));
  return (*window)->Capture(layout);
}

Result<print::Image> CaptureOffscreen(Point sizeDp, float density, FontRegistry& fonts,
                                     FunctionRef<void(Context&, TextureStore&)> layout) {
  auto window = Window::New({.title = "capture", .sizeDp = sizeDp, .offscreen = true, .density = density}, fonts);
  if (!window) return Fail(Wrap(window.error(), "offscreen window"));
  TextureStore& textures = (*window)->Textures();
  // The lambda adapts the two-argument layout to Capture. The store reference stays valid because
  // the window outlives the call.
  return (*window)->Capture([&](Context& ctx) { layout(ctx, textures); });
}

Status SavePNG(const print::Image& image, const std::string& path) {
  auto png = print::encodePNG(image);
  if (!png) return Fail(Wrap(png.error(), "encode " + path));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // Closing flushes buffered bytes, so testing the stream afterwards catches a failed open, write
  // or flush in one place.
  out.close();
  if (!out) return Fail("write " + path);
  return Ok();
}

}  // namespace qb::toolkit
