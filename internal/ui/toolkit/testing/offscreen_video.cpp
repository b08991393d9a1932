#include "internal/ui/toolkit/testing/offscreen_video.h"

#include <SDL2/SDL.h>

namespace qb::toolkit::testing {

void KeepOffscreenVideo() {
  // Both are counted: the windows' own init and quit, load and unload no
  // longer reach zero. Without them the windows load everything themselves.
  static const bool kept = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
  (void)kept;
}

}  // namespace qb::toolkit::testing
