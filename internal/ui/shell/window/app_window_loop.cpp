/*
 * Runs the frame loop between starting and stopping the services. The guard is declared first, so
 * the run context ends last, on the early return too.
 */
#include "internal/ui/shell/window/app_window.h"

namespace qb::shell {

Status AppWindow::Run(FrameLoop loop) {
  // The run context ends however Run returns.
  struct EndRun {
    Lifecycle& lifecycle;
    ~EndRun() { lifecycle.EndRun(); }
  } endRun{lifecycle_};
  if (!StartServices()) return Ok();
  Status ran = loop([this](toolkit::Context& ctx) { layoutFrame(ctx); });
  shutdown();
  return ran;
}

void AppWindow::shutdown() {
  lifecycle_.Shutdown([this] {
    host_.Close();
    if (onClose_) onClose_();
  });
}

}  // namespace qb::shell
