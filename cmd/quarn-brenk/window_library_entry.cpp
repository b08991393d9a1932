// The window library's entries: the toolkit's SDL window as the
// composition's host window, and the desktop's tray host over GDBus. The
// program loads this library on its window path only; everything else it
// uses is the program's own.

#include <type_traits>

#include "internal/platform/trayhost/sni_tray_host.h"
#include "internal/ui/compose/host_window.h"
#include "internal/ui/compose/window_library.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/toolkit/window/window.h"

namespace qb::compose {
namespace {

class SdlHostWindow final : public HostWindow {
 public:
  explicit SdlHostWindow(std::unique_ptr<toolkit::Window> window) : window_(std::move(window)) {}
  toolkit::WindowHost& Host() override { return *window_; }
  Status Run(toolkit::FrameLayout layout) override { return window_->Run(layout); }

 private:
  std::unique_ptr<toolkit::Window> window_;
};

}  // namespace
}  // namespace qb::compose

extern "C" void qb_compose_open_window(const qb::toolkit::WindowOptions& options, qb::shell::QuarnTheme& theme,
                                       qb::Result<std::unique_ptr<qb::compose::HostWindow>>& made) {
  auto window = qb::toolkit::Window::New(options, theme.Fonts());
  if (!window) {
    made = qb::Fail(window.error());
    return;
  }
  made = std::make_unique<qb::compose::SdlHostWindow>(std::move(*window));
}
// The loader calls it through this type.
static_assert(std::is_same_v<decltype(qb_compose_open_window), qb::compose::OpenWindowEntry>);

extern "C" void qb_compose_new_tray_host(const qb::logging::Logger& logger,
                                         std::unique_ptr<qb::trayhost::TrayHost>& made) {
  made = qb::trayhost::NewTrayHost(logger);
}
static_assert(std::is_same_v<decltype(qb_compose_new_tray_host), qb::compose::NewTrayHostEntry>);
