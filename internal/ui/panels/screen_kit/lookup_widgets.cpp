/*
 * Draws the parts that lookup screens share: text, search field, error banner, result rows and
 * pager. Each function lays out one part within the constraints it is given and returns its size.
 * No state is kept here between frames: the field, list and clickables are the caller's, and no
 * click is acted on. A part with nothing to show returns before its inset is applied, so it leaves
 * no gap.
 */
#include "internal/ui/panels/screen_kit/lookup_widgets.h"

#include <algorithm>

#include "internal/base/text.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::screen_kit {

namespace {
constexpr float kSearchMaxWidthDp = 400;
}  // namespace

toolkit::Dimensions LookupText(toolkit::Context& ctx, const toolkit::Theme& theme, float sizeSp,
                               toolkit::Weight weight, toolkit::Color color, std::string_view text,
                               toolkit::FontStack stack) {
  // The theme's text size scales the given one: 12 stays 12 at a theme size of 16 and becomes 15
  // at 20.
  return toolkit::LayoutLabel(
      ctx, theme, {.stack = stack, .weight = weight, .sizeSp = theme.textSize * sizeSp / 16, .color = color}, text);
}

toolkit::Dimensions CentredInArea(toolkit::Context& ctx, toolkit::Widget content) {
  // Raising the minimum makes Center take the whole area instead of shrinking to its content. It
  // changes the caller's own context.
  ctx.constraints.min = ctx.constraints.max;
  return toolkit::Center(ctx, content);
}

toolkit::Dimensions LookupSearchField(toolkit::Context& ctx, const toolkit::Theme& theme,
                                      components::TextField& field) {
  return toolkit::Inset{.bottom = 12}.Layout(ctx, [&](toolkit::Context& c) {
    c.constraints.max.x = std::min(c.constraints.max.x, c.Dp(kSearchMaxWidthDp));
    // The minimum may not exceed the lowered maximum: at 1 px per dp, an offer of 600 to 1000
    // becomes 400 to 400.
    c.constraints.min.x = std::min(c.constraints.min.x, c.constraints.max.x);
    return field.Layout(c, theme);
  });
}

std::string TrimmedSearch(const components::TextField& field) { return std::string(TrimSpace(field.Text())); }

toolkit::Dimensions LookupErrorBanner(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view title,
                                      std::string_view message) {
  if (message.empty()) return {};
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& c) {
    return components::StatusBanner(c, theme, components::ToneDanger, {.Title = title, .Message = message, .Trailing = std::nullopt});
  });
}

toolkit::Dimensions LookupRow(toolkit::Context& ctx, const toolkit::Theme& theme, bool hovered,
                              toolkit::Widget content) {
  // Makes short content span the list too, and with it the hover fill and the foot line.
  ctx.constraints.min.x = ctx.constraints.max.x;
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    if (hovered) toolkit::Fill(u, toolkit::Rect::FromSize({}, size), components::RowHoverBg(theme));
    // On a scale where 1 dp rounds to zero the line would vanish, so it keeps at least one pixel.
    // It is painted after the hover fill, which would otherwise cover it.
    const int line = std::max(1, u.Dp(1));
    toolkit::Fill(u, {0, size.y - line, size.x, size.y}, components::DividerColor(theme));
  };
  return components::LayoutOver(ctx, under, [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 14, .right = 4, .bottom = 14, .left = 4}.Layout(c, content);
  });
}

toolkit::Dimensions LookupRows(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::List& list, int count,
                               toolkit::List::Element row) {
  return list.Layout(ctx, theme, count, [&](toolkit::Context& c, int i) {
    // The gap is part of the list element, so the last row has one as well.
    return toolkit::Inset{.bottom = 4}.Layout(c, [&](toolkit::Context& r) { return row(r, i); });
  });
}

toolkit::Dimensions LookupPager(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label, int page,
                                int pageSize, std::int64_t totalCount, toolkit::Clickable& previous,
                                toolkit::Clickable& next) {
  if (totalCount <= pageSize) return {};
  auto previousButton = [&](toolkit::Context& c) {
    // A hidden button stays in the flex as an empty child, so that the label keeps its place in
    // the middle and the other button its edge.
    if (page <= 1) return toolkit::Dimensions{};
    return components::SmallSecondaryButton(c, theme, previous, "← Previous");
  };
  auto nextButton = [&](toolkit::Context& c) {
    // Widened before multiplying so that a large page number can't overflow int. With 45 rows at
    // 20 a page, page 2 gives 40 and shows the button; page 3 gives 60 and hides it.
    if (static_cast<std::int64_t>(page) * pageSize >= totalCount) return toolkit::Dimensions{};
    return components::SmallSecondaryButton(c, theme, next, "Next →");
  };
  return toolkit::Inset{.top = 12}.Layout(ctx, [&](toolkit::Context& c) {
    // Without the full width there would be no spare room for kBetween to spread the three
    // children over.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid(previousButton),
            toolkit::Rigid([&](toolkit::Context& l) {
              return LookupText(l, theme, 12, toolkit::Weight::kNormal, components::TextTer(theme), label);
            }),
            toolkit::Rigid(nextButton)});
  });
}

}  // namespace qb::screen_kit
