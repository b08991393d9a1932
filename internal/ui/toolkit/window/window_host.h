#pragma once

#include <cstdint>
#include <functional>

#include "internal/ui/toolkit/geometry.h"

namespace qb::toolkit {

class FrameQueue;
class TextureStore;

// How the window sits on the desktop.
enum class WindowMode : std::uint8_t { kWindowed, kMaximized, kMinimized, kFullScreen };

// What the window reports when its size, mode or focus changes.
struct WindowConfig {
  Point sizePx{};
  WindowMode mode = WindowMode::kWindowed;
  bool focused = false;

  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;
};

// The window as the shell, its screens and the image cache see it. The real
// window and the headless driver both implement it, so everything above the
// toolkit runs unchanged on either.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Any thread: draw another frame soon.
  virtual void RequestRedraw() = 0;
  // Any thread: work for the UI thread, run at the next frame start.
  virtual FrameQueue& Queue() = 0;

  // UI thread: where images become textures; it outlives the host's users.
  virtual TextureStore& Textures() = 0;
  // UI thread: frames drawn so far.
  virtual std::uint64_t Frames() const = 0;

  // UI thread: `listener` is called on the UI thread, before the next frame,
  // once for each configuration event, in the order the platform gave them.
  // A second call replaces the listener.
  virtual void OnConfig(std::function<void(const WindowConfig&)> listener) = 0;

  // Any thread: each runs on the window's thread at the next turn of its
  // loop. Show restores a minimised or full-screen window and raises it;
  // Flash asks the desktop for attention until the window is focused; Close
  // makes the loop return after the frame under way.
  virtual void Show() = 0;
  virtual void Raise() = 0;
  virtual void Flash() = 0;
  virtual void Close() = 0;
};

}  // namespace qb::toolkit
