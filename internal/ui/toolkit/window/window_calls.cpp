/*
 * Carries out the window's operations as direct SDL calls on one window, and reduces the flags SDL
 * reports to a single mode.
 */
#include "internal/ui/toolkit/window/window_calls.h"

#include <SDL2/SDL.h>

#include <string>

namespace qb::toolkit {
namespace {

class SdlWindowCalls final : public WindowCalls {
 public:
  explicit SdlWindowCalls(SDL_Window* window) : window_(window) {}

  WindowFlags Flags() override {
    const Uint32 flags = SDL_GetWindowFlags(window_);
    // SDL's desktop full-screen value contains the SDL_WINDOW_FULLSCREEN bit, so this one test
    // catches both kinds of full screen.
    return {.minimized = (flags & SDL_WINDOW_MINIMIZED) != 0,
            .maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0,
            .fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0,
            .focused = (flags & SDL_WINDOW_INPUT_FOCUS) != 0};
  }
  void Restore() override { SDL_RestoreWindow(window_); }
  Status LeaveFullScreen() override {
    // Flags of 0 ask for windowed mode; the error text is read at once, before another SDL call
    // can replace it.
    if (SDL_SetWindowFullscreen(window_, 0) != 0) return Fail(std::string("leave full screen: ") + SDL_GetError());
    return Ok();
  }
  void Show() override { SDL_ShowWindow(window_); }
  void Raise() override { SDL_RaiseWindow(window_); }
  Status Flash() override {
    if (SDL_FlashWindow(window_, SDL_FLASH_UNTIL_FOCUSED) != 0) return Fail(std::string("flash: ") + SDL_GetError());
    return Ok();
  }

 private:
  // Borrowed: nothing here destroys it.
  SDL_Window* window_;
};

}  // namespace

WindowMode ModeOf(const WindowFlags& flags) {
  if (flags.minimized) return WindowMode::kMinimized;
  // The order decides when several flags are set: full screen and maximised together give
  // kFullScreen.
  if (flags.fullScreen) return WindowMode::kFullScreen;
  if (flags.maximized) return WindowMode::kMaximized;
  return WindowMode::kWindowed;
}

std::unique_ptr<WindowCalls> NewSdlWindowCalls(SDL_Window* window) { return std::make_unique<SdlWindowCalls>(window); }

}  // namespace qb::toolkit
