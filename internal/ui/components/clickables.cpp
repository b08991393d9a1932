/*
 * Turns content into a tappable area. The wrappers raise the minimum through WithMinTarget, then
 * pass the content to Clickable::Layout with its role and description. The two pointer forms share
 * VeiledClickable, which paints veil and ripples beneath the content; SurfaceClickable leaves
 * these out. On both routes the focus outline comes after the content, because it needs the size
 * the content took.
 */
#include "internal/ui/components/clickables.h"

#include <algorithm>

#include "internal/ui/components/ink.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Rect;

// The content, then its focus outline over the size it took.
Dimensions WithFocusOutline(Context& ctx, const Clickable& click, Widget content) {
  Dimensions d = content(ctx);
  if (HasKeyboardFocus(ctx, click)) paintFocusOutline(ctx, d.size);
  return d;
}

// PointerClickable's look, with the area told as `semantics`.
Dimensions VeiledClickable(Context& ctx, Clickable& click, Widget content, toolkit::Semantics semantics) {
  Context c = WithMinTarget(ctx, true, true);
  return click.Layout(
      c,
      [&](Context& cc) {
        const bool pressed = click.Pressed();
        auto under = [&](Context& uc, Point size) {
          if (click.Hovered() || HasKeyboardFocus(uc, click)) toolkit::Fill(uc, Rect::FromSize({}, size), kVeil);
          PaintRipples(uc, click, Rect::FromSize({}, size));
        };
        return LayoutOver(cc, under, [&](Context& lc) {
          if (!pressed) return WithFocusOutline(lc, click, content);
          // Only the content and its outline drop by 1 px; veil and ripples stay, and the returned
          // size is unchanged, so neighbours do not move. The offset must be popped before
          // returning, or later drawing would shift too.
          lc.ops->PushOffset({0, 1});
          Dimensions d = WithFocusOutline(lc, click, content);
          lc.ops->PopOffset();
          return d;
        });
      },
      semantics);
}

}  // namespace

Context WithMinTarget(const Context& ctx, bool width, bool height) {
  Context c = ctx;
  const int target = ctx.Dp(kMinTargetDp);
  toolkit::Constraints& cs = c.constraints;
  if (width) {
    cs.min.x = std::max(cs.min.x, target);
    // The maximum follows the raised minimum: at density 1 an offer of 0 to 30 becomes 44 to 44,
    // while 0 to 400 becomes 44 to 400.
    cs.max.x = std::max(cs.max.x, cs.min.x);
  }
  if (height) {
    cs.min.y = std::max(cs.min.y, target);
    cs.max.y = std::max(cs.max.y, cs.min.y);
  }
  return c;
}

void paintFocusOutline(Context& ctx, Point size) {
  if (size.x < 1 || size.y < 1) return;
  const int w = ctx.Dp(2);
  // The clamps keep the bars inside tiny sizes: with w at 2 and a height of 1, the top bar is 1 px
  // high and the bottom one starts at 0, not -1.
  toolkit::Fill(ctx, {0, 0, size.x, std::min(w, size.y)}, BrandPrimary);
  toolkit::Fill(ctx, {0, std::max(size.y - w, 0), size.x, size.y}, BrandPrimary);
  toolkit::Fill(ctx, {0, 0, std::min(w, size.x), size.y}, BrandPrimary);
  toolkit::Fill(ctx, {std::max(size.x - w, 0), 0, size.x, size.y}, BrandPrimary);
}

Dimensions PointerClickable(Context& ctx, Clickable& click, Widget content, std::string_view description) {
  return VeiledClickable(ctx, click, content, {.role = toolkit::Role::kButton, .description = description});
}

Dimensions PointerOnlyClickable(Context& ctx, Clickable& click, Widget content, std::string_view description) {
  return VeiledClickable(ctx, click, content,
                         {.role = toolkit::Role::kButton, .description = description, .focusable = false});
}

Dimensions SurfaceClickable(Context& ctx, Clickable& click, Widget content, std::string_view description,
                            toolkit::Role role) {
  Context c = WithMinTarget(ctx, true, true);
  return click.Layout(
      c, [&](Context& cc) { return WithFocusOutline(cc, click, content); }, {.role = role, .description = description});
}

Dimensions compactActionLabel(Context& ctx, Widget content) {
  Context c = ctx;
  // Capped at the offered maximum, so the minimum cannot exceed it: at density 1 an offer of 30
  // gives 30, one of 300 gives 44.
  c.constraints.min.y = std::min(ctx.Dp(kMinTargetDp), ctx.constraints.max.y);
  return toolkit::Inset{.right = 14, .left = 14}.Layout(c, [&](Context& ic) { return toolkit::Center(ic, content); });
}

Dimensions LayoutIcon(Context& ctx, const toolkit::VectorIcon* icon, float sizeDp, toolkit::Color color) {
  if (icon == nullptr) return {};
  const int s = ctx.Dp(sizeDp);
  toolkit::DrawIcon(ctx, icon, {0, 0, s, s}, color);
  return {{s, s}};
}

}  // namespace qb::components
