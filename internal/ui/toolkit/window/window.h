#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/frame/frame.h"
#include "internal/ui/toolkit/texture.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::toolkit {

class FontRegistry;
class WindowCalls;

struct WindowOptions {
  std::string title = "Quarn Brenk";
  Point sizeDp{1024, 768};
  // The least size the user can give the window; 0 leaves a direction free.
  Point minSizeDp{};
  // Opens maximised, at `sizeDp` once restored.
  bool maximized = false;
  // SDL's offscreen driver: OpenGL through Mesa's EGL with no display, for
  // screenshots and tests.
  bool offscreen = false;
  // Pixels per dp; 0 takes the drawable size over the window size.
  float density = 0;
  // Frame times and deadlines; the real clock when null.
  clock::Clock* clock = nullptr;
  // logging::Default() when none.
  std::optional<logging::Logger> logger{};
  // The platform calls of Show, Raise and Flash; SDL's when null. It must
  // outlive the window.
  WindowCalls* calls = nullptr;
  // Frames are laid out into a draw record (Record) and never rendered, for
  // checks that read what was drawn rather than its pixels; Capture then
  // reads back no pixels and gives a 1 x 1 image.
  bool recordOnly = false;
};

// The host: an SDL2 window with an OpenGL 3.3 core context, drawing the
// toolkit's frames through ImGui's OpenGL 3 renderer. It draws only when
// something changed (input, an invalidation, a redraw request, a deadline a
// frame asked for) and otherwise sleeps in SDL_WaitEventTimeout.
//
// Every call except those the host port allows from any thread belongs to
// the thread that made the window. SDL's video and event subsystems are
// initialised for the window and quit with it; SDL itself is never quit,
// since other parts of the process (alert sounds) use its audio subsystem.
class Window final : public WindowHost {
 public:
  [[nodiscard]] static Result<std::unique_ptr<Window>> New(const WindowOptions& options, FontRegistry& fonts);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Draws frames with `layout` until the window is closed or Close is called.
  [[nodiscard]] Status Run(FrameLayout layout);

  // Run returns after the frame under way: the one this thread draws, or,
  // from another thread, the one that runs the request.
  void Close() override;
  void Show() override;
  void Raise() override;
  void Flash() override;
  // Called from within Run, as SDL reports the changes.
  void OnConfig(std::function<void(const WindowConfig&)> listener) override;

  void Invalidate();
  void InvalidateAt(clock::SteadyTime when);
  // Safe from any thread: wakes the loop for a frame.
  void RequestRedraw() override;

  // Work for the UI thread, run at the next frame start; any thread.
  FrameQueue& Queue() override;
  TextureStore& Textures() override;

  // Draws a whole frame now (again while fonts are still being baked for it) and
  // reads it back as an RGBA image.
  [[nodiscard]] Result<print::Image> Capture(FrameLayout layout);

  // What the last frame drew; empty unless the window only records.
  const DrawRecord& Record() const;

  std::uint64_t Frames() const override;
  Point SizePx() const;
  Metric CurrentMetric() const;

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb::toolkit
