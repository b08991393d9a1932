#pragma once

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"

namespace qb::gallery {

enum class State { kNormal, kHovered, kFocused, kPressed, kDisabled, kClicked };

// Input of its own for one clickable of a scene, so that a single frame
// shows it hovered, focused, pressed or disabled: the area is announced to a
// private router as if the last frame had drawn it at `window` (window
// pixels), and the pointer or the focus is put on it, or it is clicked. A forced press
// began long enough ago that its ripple has faded, so the scene rests.
class ForcedState {
 public:
  ForcedState(const toolkit::Context& ctx, toolkit::Clickable& click, toolkit::Rect window, State state);
  // Any owner of an area, an editor for one; a forced press is a clickable's only.
  ForcedState(const toolkit::Context& ctx, toolkit::Tag owner, toolkit::Rect window, State state);
  ForcedState(const ForcedState&) = delete;
  ForcedState& operator=(const ForcedState&) = delete;

  // The frame's context with the forced input.
  toolkit::Context& Context() { return ctx_; }

 private:
  toolkit::Router router_;
  toolkit::Context ctx_;
};

// Lays `draw` out at `at` (window pixels) within `room` in the forced state,
// aimed at the first focusable area it makes (an input's editor or first
// clickable); a disabled one gets no input. A click is taken in a layout
// dated a second back and never drawn, so its ripple has faded and the
// scene rests.
void LayoutInState(toolkit::Context& ctx, State state, toolkit::Point at, toolkit::Constraints room,
                   toolkit::Widget draw);

}  // namespace qb::gallery
