#pragma once

#include <memory>

#include "internal/base/error.h"
#include "internal/ui/toolkit/window/window_host.h"

struct SDL_Window;

namespace qb::toolkit {

// What the platform says of the window's state.
struct WindowFlags {
  bool minimized = false;
  bool maximized = false;
  bool fullScreen = false;
  bool focused = false;
};

// A minimised window shows nothing of its other states.
WindowMode ModeOf(const WindowFlags& flags);

// The platform calls behind the window's operations, one for one, so that a
// test can record which ran and on which thread. The window makes them on
// its own thread.
class WindowCalls {
 public:
  virtual ~WindowCalls() = default;
  virtual WindowFlags Flags() = 0;
  virtual void Restore() = 0;
  [[nodiscard]] virtual Status LeaveFullScreen() = 0;
  virtual void Show() = 0;
  virtual void Raise() = 0;
  // Until the window has the focus; an error where the driver lacks it.
  [[nodiscard]] virtual Status Flash() = 0;
};

// SDL's calls on `window`, which must outlive them.
std::unique_ptr<WindowCalls> NewSdlWindowCalls(SDL_Window* window);

}  // namespace qb::toolkit
