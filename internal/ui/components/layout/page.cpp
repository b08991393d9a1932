/*
 * Lays out a page as a header over its content. PageScaffold passes the header spec to PageHeader,
 * which builds a text column and an optional action beside it, and uses Kicker for the small
 * caption on top. Nothing is kept between frames; the lambdas refer to the caller's arguments and
 * run during the layout call.
 */
#include "internal/ui/components/layout/page.h"

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Rigid;
using toolkit::Weight;

Dimensions PageScaffold(Context& ctx, const Theme& theme, const PageHeaderSpec& header, toolkit::Widget content) {
  // The header takes the height it needs, and the single flexed child gets the rest.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](Context& c) {
              return toolkit::Inset{.bottom = 20}.Layout(c, [&](Context& hc) { return PageHeader(hc, theme, header); });
            }),
            toolkit::Flexed(1, content)});
}

Dimensions PageHeader(Context& ctx, const Theme& theme, const PageHeaderSpec& header) {
  // An absent part returns zero size before its inset is applied, so its spacing disappears with
  // it. The title keeps its 6 dp top inset even without a kicker.
  auto kicker = [&](Context& c) { return header.Kicker.empty() ? Dimensions{} : Kicker(c, theme, header.Kicker); };
  auto title = [&](Context& c) {
    return toolkit::Inset{.top = 6}.Layout(c, [&](Context& lc) {
      return toolkit::LayoutLabel(
          lc, theme,
          {.stack = toolkit::FontStack::kHeading, .weight = Weight::kExtraBold, .sizeSp = 26, .color = P(theme).TextPrimary},
          header.Title);
    });
  };
  auto subtitle = [&](Context& c) {
    if (header.Subtitle.empty()) return Dimensions{};
    return toolkit::Inset{.top = 5}.Layout(c, [&](Context& lc) {
      return toolkit::LayoutLabel(
          lc, theme,
          {.stack = toolkit::FontStack::kBody, .sizeSp = theme.textSize * 14 / 16, .color = P(theme).TextSecondary},
          header.Subtitle);
    });
  };
  auto action = [&](Context& c) {
    if (!header.Action) return Dimensions{};
    return toolkit::Inset{.left = 16}.Layout(c, *header.Action);
  };
  // The constraints are changed on a copy, leaving the caller's context as it was. A minimum equal
  // to the maximum makes the row fill the width, which puts the action at the right edge.
  Context c = ctx;
  c.constraints.min.x = c.constraints.max.x;
  // The end alignment lines up the bottoms of the text column and the action. The column gets the
  // width the action leaves: at density 1, a 50 px action in a 600 px row leaves 600 - 16 - 50 =
  // 534.
  return toolkit::Flex{.alignment = toolkit::Alignment::kEnd}.Layout(
      c, {toolkit::Flexed(1,
                          [&](Context& fc) {
                            return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
                                fc, {Rigid(kicker), Rigid(title), Rigid(subtitle)});
                          }),
          Rigid(action)});
}

Dimensions Kicker(Context& ctx, const Theme& theme, std::string_view text) {
  auto bar = [](Context& c) {
    const toolkit::Point size{c.Dp(18), c.Dp(2)};
    toolkit::Fill(c, toolkit::Rect::FromSize({}, size), AccentPink);
    return Dimensions{size};
  };
  auto caption = [&](Context& c) {
    return toolkit::Inset{.left = 8}.Layout(c, [&](Context& lc) {
      return toolkit::LayoutLabel(
          lc, theme,
          {.stack = toolkit::FontStack::kMono, .weight = Weight::kSemiBold, .sizeSp = 11, .color = P(theme).TextTertiary},
          text);
    });
  };
  // The 2 dp bar is centred on the height of the caption.
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(ctx, {Rigid(bar), Rigid(caption)});
}

}  // namespace qb::components
