#pragma once

#include <string_view>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"

namespace qb::toolkit {
class VectorIcon;
}

// The kit's clickable wrappers: every tappable area is at least 44 dp in both
// directions, shows the hand cursor and a focus outline.
namespace qb::components {

using toolkit::Clickable;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using toolkit::Widget;

inline constexpr float kMinTargetDp = 44;

// Whether `click` holds the keyboard focus of an enabled frame.
inline bool HasKeyboardFocus(const Context& ctx, const Clickable& click) {
  return ctx.source.Enabled() && click.Focused();
}

// The same context with the minimum raised to 44 dp on the given axes; the
// maximum grows with it, so a small offer never limits the target.
Context WithMinTarget(const Context& ctx, bool width, bool height);

// A 2 dp frame in BrandPrimary along the inside of a `size` rectangle, square
// cornered; nothing when the rectangle is empty.
void paintFocusOutline(Context& ctx, Point size);

// The content with the grey veil while hovered or focused, ink ripples, the
// hand cursor, a 44 x 44 dp minimum, a 1 px drop while pressed and the focus
// outline. `description` is told to assistive technology.
Dimensions PointerClickable(Context& ctx, Clickable& click, Widget content, std::string_view description = {});
// As PointerClickable, but out of the Tab order: a card among many whose
// Enter is the screen's own (the register's scan field), not a tap.
Dimensions PointerOnlyClickable(Context& ctx, Clickable& click, Widget content, std::string_view description = {});

// The content as a plain button area: hand cursor, 44 x 44 dp minimum and the
// focus outline, without veil, ripples or drop. `role` is told to assistive
// technology with the description.
Dimensions SurfaceClickable(Context& ctx, Clickable& click, Widget content, std::string_view description = {},
                            toolkit::Role role = toolkit::Role::kButton);

// The content centred in at least 44 dp of height (or the whole height when
// less is offered), 14 dp of padding left and right.
Dimensions compactActionLabel(Context& ctx, Widget content);

// The icon in exactly `sizeDp` square; an absent icon takes no space.
Dimensions LayoutIcon(Context& ctx, const toolkit::VectorIcon* icon, float sizeDp, toolkit::Color color);

}  // namespace qb::components
