#pragma once

#include <functional>
#include <memory>

#include "internal/base/error.h"
#include "internal/ui/toolkit/frame/frame.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::shell {
class QuarnTheme;
}
namespace qb::toolkit {
struct WindowOptions;
}

namespace qb::compose {

// The window the composition draws into: its host port and its frame loop,
// which holds the thread that made the window until the window closes.
class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual toolkit::WindowHost& Host() = 0;
  [[nodiscard]] virtual Status Run(toolkit::FrameLayout layout) = 0;
};

// Makes the window with the options and the theme's fonts (the headless
// driver in tests, which draws with its own); the error carries the
// platform's reason.
using MakeWindow =
    std::function<Result<std::unique_ptr<HostWindow>>(const toolkit::WindowOptions& options, shell::QuarnTheme& theme)>;

}  // namespace qb::compose
