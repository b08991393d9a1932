/*
 * Adds an input area over a rectangle until half a second after shownAt; the frame due at
 * guardEnds adds none.
 */
#include "internal/ui/components/press_guard.h"

#include "internal/ui/toolkit/paint.h"

namespace qb::components {

void GuardPresses(toolkit::Context& ctx, toolkit::Tag owner, toolkit::Rect rect, clock::SteadyTime shownAt) {
  const clock::SteadyTime guardEnds = shownAt + kPressGuard;
  if (ctx.now >= guardEnds) return;
  toolkit::AddInputArea(ctx, owner, rect);
  ctx.InvalidateAt(guardEnds);
}

}  // namespace qb::components
