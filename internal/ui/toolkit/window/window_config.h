#pragma once

#include <optional>

#include "internal/ui/toolkit/window/window_host.h"

struct SDL_WindowEvent;

namespace qb::toolkit {

// The window's configuration after SDL's window event `e`, or none when the
// event changes none of it. Each event carries what it changes (the size,
// which `dataPx` gives in pixels; the mode; the focus) and the rest stays as
// `last` had it, so that events queued before a later change still report
// the state of their own time. A restored window is windowed, or full screen
// when `fullScreen` says so.
std::optional<WindowConfig> ConfigAfter(const WindowConfig& last, const SDL_WindowEvent& e, Point dataPx,
                                        bool fullScreen);

}  // namespace qb::toolkit
