#pragma once

namespace qb::toolkit::testing {

// Keeps SDL's video and its OpenGL library loaded for the rest of the
// process. The window that closes last shuts them down and unloads Mesa's
// driver, which the next window loads and relocates again: a test that opens
// hundreds of windows one after another pays for that at each. Called once a
// window is open (its OpenGL attributes chose the display's configuration);
// later calls do nothing.
void KeepOffscreenVideo();

}  // namespace qb::toolkit::testing
