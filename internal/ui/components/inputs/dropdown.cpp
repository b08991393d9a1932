/*
 * Runs a select field: a trigger showing the chosen item and, while open, a list floating over the
 * window. Each layout first reads the input for backdrop, trigger and rows, updates the open state
 * and the selection, and then draws from the result. The list is recorded apart and deferred, so
 * it adds nothing to the field's size and lies above content laid out later.
 */
#include "internal/ui/components/inputs/dropdown.h"

#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/inputs/field_parts.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Constraints;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using toolkit::Rect;

namespace {

// Far beyond any window: the final pass cuts it to the window.
constexpr int kFar = 1 << 24;
// Reaches 16777216 px each way from the origin, so it covers the window wherever the field sits.
constexpr Rect kEverywhere{-kFar, -kFar, kFar, kFar};

bool IsEscape(const toolkit::InputEvent& e) {
  return e.kind == toolkit::InputEvent::Kind::kKey && e.key.key == toolkit::Key::kEscape && e.key.pressed;
}

}  // namespace

Dimensions Dropdown::Layout(Context& ctx, const Theme& theme) {
  changed = false;
  for (const toolkit::InputEvent& e : ctx.source.Events(&backdrop)) {
    // A press on the trigger while the list is open lands on the backdrop instead, so it closes
    // the list and the trigger does not open it again.
    if (e.kind == toolkit::InputEvent::Kind::kPress) expanded = false;
    if (IsEscape(e)) {
      // Closed from the keyboard, the keyboard goes back to the trigger.
      expanded = false;
      toggle.Focus(ctx);
    }
  }
  while (items.size() < Items.size()) items.emplace_back();
  if (toggle.Clicked(ctx)) expanded = !expanded;
  // Clickables are added as Items grows and not taken away here, so the loop follows Items: a
  // leftover one has no item to select.
  for (std::size_t i = 0; i < Items.size(); ++i) {
    if (!items[i].Clicked(ctx)) continue;
    // Picking the selected row again closes the list without reporting a change.
    if (!IsSelected(i)) {
      Selected = static_cast<int>(i);
      changed = true;
    }
    expanded = false;
  }
  return FieldColumn(
      ctx, [&](Context& c) { return FieldCaption(c, theme, Label, false, toolkit::Weight::kNormal); },
      [&](Context& c) { return layoutTrigger(c, theme); }, [](Context&) { return Dimensions{}; });
}

Dimensions Dropdown::layoutTrigger(Context& ctx, const Theme& theme) {
  // A copy, so the raised height limits do not reach the caller's context.
  Context c = ctx;
  c.constraints.min.y = std::max(c.constraints.min.y, ctx.Dp(48));
  // Keeps max from falling below min: at density 1, a caller's limit of 40 px becomes 48.
  c.constraints.max.y = std::max(c.constraints.max.y, c.constraints.min.y);
  // A negative or too large Selected, as when Items got shorter, shows a trigger without text.
  const bool hasSelection = Selected >= 0 && static_cast<std::size_t>(Selected) < Items.size();
  const std::string_view text = hasSelection ? std::string_view(Items[static_cast<std::size_t>(Selected)]) : "";
  const Dimensions d = PointerClickable(c, toggle, [&](Context& pc) {
    auto under = [&](Context& uc, Point size) {
      PaintRingedBox(uc, size, uc.Dp(10), 1, P(theme).Border, P(theme).SurfaceSubtle);
    };
    return LayoutOver(pc, under, [&](Context& lc) {
      return toolkit::Inset{13, 14, 13, 14}.Layout(lc, [&](Context& rc) {
        return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
            rc, {toolkit::Flexed(1, [&](Context& tc) {
                   return toolkit::LayoutLabel(
                       tc, theme, {.sizeSp = theme.textSize * 14 / 16, .color = theme.palette.fg}, text);
                 }),
                 toolkit::Rigid([&](Context& ic) {
                   return LayoutIcon(ic, expanded ? Icons().openList : Icons().closedList, 22, P(theme).TextTertiary);
                 })});
      });
    });
  });
  // Comes after the trigger, whose size gives the list its width and place. With no items nothing
  // opens, even if expanded is set.
  if (expanded && !Items.empty()) layoutOverlay(c, theme, d.size);
  return d;
}

void Dropdown::layoutOverlay(Context& ctx, const Theme& theme, Point trigger) {
  const std::uint32_t deferred = ctx.ops->StartRecording();
  // Above the whole window, the trigger included: a press anywhere but on
  // the list closes it, and so does Escape; Tab moves only among the rows.
  toolkit::AddModalArea(ctx, &backdrop, kEverywhere);
  // The list is just as wide as the trigger, at least 48 dp high and in effect without an upper
  // limit.
  const Constraints list{{trigger.x, ctx.Dp(48)}, {trigger.x, kFar}};
  toolkit::Place(ctx, list, {0, trigger.y + ctx.Dp(4)}, [&](Context& c) {
    auto under = [&](Context& uc, Point size) {
      PaintRingedBox(uc, size, uc.Dp(10), 1, P(theme).Border, P(theme).SurfaceSubtle);
    };
    return LayoutOver(c, under, [&](Context& lc) {
      return toolkit::Inset::Uniform(4).Layout(lc, [&](Context& rows) {
        // The trigger's width less 4 dp of padding on each side.
        const int width = rows.constraints.max.x;
        int y = 0;
        for (std::size_t i = 0; i < Items.size(); ++i) {
          // Rows stack by their measured heights: after rows of 44 and 60 px, the third starts at
          // y = 104. A min height of 0 lets each be as tall as its text needs.
          y += toolkit::Place(rows, {{width, 0}, {width, kFar}}, {0, y}, [&](Context& rc) {
                 return PointerClickable(rc, items[i], [&](Context& row) { return layoutRow(row, theme, i); });
               }).size.y;
        }
        return Dimensions{rows.constraints.Constrain({width, y})};
      });
    });
  });
  ctx.ops->Defer(ctx.ops->StopRecording(deferred));
}

Dimensions Dropdown::layoutRow(Context& ctx, const Theme& theme, std::size_t i) {
  const bool selected = IsSelected(i);
  auto under = [&](Context& uc, Point size) {
    toolkit::Color tint{};
    // Selection wins over hovering, so pointing at the selected row does not change its tint.
    if (selected) tint = MixColor(P(theme).SurfaceSubtle, BrandPrimary, 0.13f);
    else if (items[i].Hovered()) tint = MulAlpha(BrandPrimary, 13);
    if (tint.a != 0) toolkit::FillRounded(uc, Rect::FromSize({}, size), static_cast<float>(uc.Dp(6)), tint);
  };
  return LayoutOver(ctx, under, [&](Context& lc) {
    return toolkit::Inset{12, 14, 12, 14}.Layout(lc, [&](Context& rc) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          rc, {toolkit::Flexed(1, [&](Context& tc) {
                 return toolkit::LayoutLabel(
                     tc, theme,
                     {.weight = selected ? toolkit::Weight::kSemiBold : toolkit::Weight::kNormal,
                      .sizeSp = theme.textSize * 14 / 16,
                      .color = selected ? BrandPrimary : theme.palette.fg},
                     Items[i]);
               }),
               toolkit::Rigid([&](Context& mc) { return selected ? SelectionMark(mc) : Dimensions{}; })});
    });
  });
}

}  // namespace qb::components
