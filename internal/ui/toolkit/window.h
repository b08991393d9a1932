#pragma once

#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/frame.h"
#include "internal/ui/toolkit/texture.h"

namespace qb::toolkit {

class FontRegistry;

struct WindowOptions {
  std::string title = "Quarn Brenk";
  Point sizeDp{1024, 768};
  // SDL's offscreen driver: OpenGL through Mesa's EGL with no display, for
  // screenshots and tests.
  bool offscreen = false;
  // Pixels per dp; 0 takes the drawable size over the window size.
  float density = 0;
  // Frame times and deadlines; the real clock when null.
  clock::Clock* clock = nullptr;
};

// The host: an SDL2 window with an OpenGL 3.3 core context, drawing the
// toolkit's frames through ImGui's OpenGL 3 renderer. It draws only when
// something changed (input, an invalidation, a redraw request, a deadline a
// frame asked for) and otherwise sleeps in SDL_WaitEventTimeout.
//
// Every call except RequestRedraw and Queue().Submit belongs to the thread
// that made the window. SDL's video and event subsystems are initialised for
// the window and quit with it; SDL itself is never quit, since other parts
// of the process (alert sounds) use its audio subsystem.
class Window {
 public:
  [[nodiscard]] static Result<std::unique_ptr<Window>> New(const WindowOptions& options, FontRegistry& fonts);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Draws frames with `layout` until the window is closed or Close is called.
  [[nodiscard]] Status Run(FrameLayout layout);
  // Run returns after the frame under way.
  void Close();

  void Invalidate();
  void InvalidateAt(clock::SteadyTime when);
  // Safe from any thread: wakes the loop for a frame.
  void RequestRedraw();

  // Work for the UI thread, run at the next frame start; any thread.
  FrameQueue& Queue();
  TextureStore& Textures();

  // Draws a frame now (again while fonts are still being baked for it) and
  // reads it back as an RGBA image.
  [[nodiscard]] Result<print::Image> Capture(FrameLayout layout);

  int Frames() const;
  Point SizePx() const;
  Metric CurrentMetric() const;

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb::toolkit
