/*
 * Works out the next window configuration by copying the last one and letting a single event
 * overwrite one field.
 */
#include "internal/ui/toolkit/window/window_config.h"

#include <SDL2/SDL.h>

namespace qb::toolkit {

std::optional<WindowConfig> ConfigAfter(const WindowConfig& last, const SDL_WindowEvent& e, Point dataPx,
                                        bool fullScreen) {
  WindowConfig next = last;
  switch (e.event) {
    // Every size change, whoever made it; SDL_WINDOWEVENT_RESIZED repeats
    // the external ones.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // The caller converts the event's data for every event, but only here is it a size, so other
      // cases ignore it.
      next.sizePx = dataPx;
      break;
    case SDL_WINDOWEVENT_MAXIMIZED: next.mode = WindowMode::kMaximized; break;
    case SDL_WINDOWEVENT_MINIMIZED: next.mode = WindowMode::kMinimized; break;
    case SDL_WINDOWEVENT_RESTORED: next.mode = fullScreen ? WindowMode::kFullScreen : WindowMode::kWindowed; break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: next.focused = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST: next.focused = false; break;
    default: return std::nullopt;
  }
  // Returned even when equal to `last`: a repeated focus gain still reaches the listener.
  return next;
}

}  // namespace qb::toolkit
