/*
 * Lays out the parts of the banner: the tinted surface with its accent strip, the header, a
 * feedback line and the first few order rows. Colours and wording follow from the banner state,
 * the entries and the frame's wall time. While the banner is collapsed the feedback and the rows
 * take no space, which leaves the header. layoutRows copies the entries it shows into rendered_
 * before it lays out any row, because layoutRow looks up its entry and its two clickables by row
 * index.
 */
#include <fmt/format.h>

#include <algorithm>

#include "internal/modules/incoming_orders/model/labels.h"
#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/incoming_banner.h"
#include "internal/ui/panels/incoming/order_card.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::incoming {

namespace {

using toolkit::Dimensions;
using toolkit::Rigid;

// A size given for the theme's default 16 sp, at the theme's own size.
float scaled(const toolkit::Theme& theme, float sp) { return theme.textSize * sp / 16; }

// Secondary text, 12 sp at the default theme size; with a theme text size of 20 it becomes 20 * 12
// / 16 = 15 sp.
Dimensions smallText(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Color color, std::string_view text) {
  return toolkit::LayoutLabel(ctx, theme, {.sizeSp = scaled(theme, 12), .color = color}, text);
}

}  // namespace

Dimensions IncomingBanner::layoutSurface(toolkit::Context& ctx, const toolkit::Theme& theme, const bannerState& state,
                                         toolkit::Widget content) {
  const severityLook& look = lookOf(state.severity);
  // The pulse is worked out only for severities that use it. For the others bannerSurface ignores
  // the value, so 0 changes nothing.
  const toolkit::Color surface = bannerSurface(theme, state.severity, look.pulses ? bannerPulse(ctx.wall) : 0.0f);
  // Across the whole content column, however narrow the content.
  toolkit::Context full = ctx;
  full.constraints.min.x = full.constraints.max.x;
  // Paints beneath the content once its size is known. The strip comes second because it lies on
  // top of the surface fill, along the full height of the left edge.
  auto under = [&](toolkit::Context& c, toolkit::Point size) {
    toolkit::Fill(c, toolkit::Rect::FromSize({}, size), surface);
    toolkit::Fill(c, {0, 0, c.Dp(look.stripDp), size.y}, look.accent);
  };
  const float vertical = state.severity == bannerUrgent ? 16 : 10;
  return components::LayoutOver(full, under, [&](toolkit::Context& c) {
    // The left inset of 16 is wider than the widest strip in the table of looks, 10 for urgent, so
    // the content clears the strip at each severity.
    return toolkit::Inset{.top = vertical, .right = 16, .bottom = vertical, .left = 16}.Layout(c, content);
  });
}

Dimensions IncomingBanner::layoutHeader(toolkit::Context& ctx, const toolkit::Theme& theme, const bannerState& state,
                                        int entries) {
  const bool urgent = state.severity == bannerUrgent;
  const toolkit::Color accentColor = accent(state.severity);
  const std::string headline = bannerHeadline(entries, state.unresolved);
  // A longest wait of 0 can mean that no unresolved entry has a known wait, so the badge is left
  // out rather than showing a wait that nobody measured.
  const bool waiting = state.unresolved != 0 && state.longest.count() > 0;
  const toolkit::LabelStyle headlineStyle =
      urgent ? toolkit::LabelStyle{.weight = toolkit::Weight::kBold, .sizeSp = scaled(theme, 20), .color = accentColor}
             : toolkit::LabelStyle{.weight = toolkit::Weight::kSemiBold, .sizeSp = theme.textSize,
                                   .color = theme.palette.fg};

  // The clickable part of the header: icon, headline and, when there is a wait to show, its badge.
  // The two buttons stay outside it, so each keeps a click target of its own.
  auto lead = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {Rigid([&](toolkit::Context& b) {
              return components::LayoutIcon(b, components::Icons().bannerHeader, urgent ? 28 : 20, accentColor);
            }),
            Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 10}.Layout(
                  b, [&](toolkit::Context& ic) { return toolkit::LayoutLabel(ic, theme, headlineStyle, headline); });
            }),
            Rigid([&](toolkit::Context& b) {
              if (!waiting) return Dimensions{};
              return toolkit::Inset{.left = 12}.Layout(b, [&](toolkit::Context& ic) {
                // A longest wait of 65 s reads "WAITING 1m 05s".
                return components::StatusBadge(ic, theme, "WAITING " + formatWait(state.longest), accentColor);
              });
            })});
  };
  // The lead takes the flexed share of the row and the buttons are rigid. The headline is passed
  // along with the clickable as its text, the same string that is drawn.
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Flexed(1, [&](toolkit::Context& c) { return components::PointerClickable(c, headerBt_, lead, headline); }),
            Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.left = 8}.Layout(
                  c, [&](toolkit::Context& ic) { return components::SmallGhostButton(ic, theme, openAllBt_, "View all"); });
            }),
            Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.left = 4}.Layout(c, [&](toolkit::Context& ic) {
                return components::SmallGhostButton(ic, theme, collapseBt_, collapsed_ ? "Expand" : "Collapse");
              });
            })});
}

Dimensions IncomingBanner::layoutFeedback(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (collapsed_) return {};
  // The flag picks only the colour, danger or success; an empty message means there is nothing to
  // report and the line takes no space.
  const auto [message, failed] = feedback();
  if (message.empty()) return {};
  return toolkit::Inset{.top = 6}.Layout(ctx, [&](toolkit::Context& c) {
    return smallText(c, theme, failed ? components::StatusDanger : components::StatusSuccess, message);
  });
}

Dimensions IncomingBanner::layoutRows(toolkit::Context& ctx, const toolkit::Theme& theme, const std::vector<Entry>& entries) {
  // Returning here leaves rendered_ as the last expanded frame filled it, so while the banner is
  // collapsed it need not match `entries`.
  if (collapsed_) return {};
  const std::size_t shown = std::min(entries.size(), kRows);
  // layoutRow reads from this copy, so it has to be filled before the rows below are laid out. The
  // min above keeps the end of the range within `entries`.
  rendered_.assign(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(shown));
  const std::size_t more = entries.size() - shown;
  auto row = [&](toolkit::Context& c, std::size_t i) {
    // The row slots below are fixed, so with fewer entries the spare ones must stop here:
    // layoutRow would index past the end of rendered_.
    if (i >= shown) return Dimensions{};
    return toolkit::Inset{.top = 8}.Layout(c, [&](toolkit::Context& ic) { return layoutRow(ic, theme, i); });
  };
  // Holds slots for rows 0, 1 and 2 and then the overflow line. A kRows above 3 would need more
  // slots, as `more` counts only what lies beyond kRows: with kRows at 3, 5 entries give "+2 more
  // waiting".
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {Rigid([&](toolkit::Context& c) { return row(c, 0); }), Rigid([&](toolkit::Context& c) { return row(c, 1); }),
            Rigid([&](toolkit::Context& c) { return row(c, 2); }), Rigid([&](toolkit::Context& c) {
              if (more == 0) return Dimensions{};
              return toolkit::Inset{.top = 8}.Layout(c, [&](toolkit::Context& ic) {
                return smallText(ic, theme, components::TextSec(theme), fmt::format("+{} more waiting", more));
              });
            })});
}

// `row` must be below rendered_.size(), and it also picks the clickables in rowBtns_ and
// actionBtns_. Those belong to the position and not to the order, so another order may use them in
// a later frame.
Dimensions IncomingBanner::layoutRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::size_t row) {
  const Entry& entry = rendered_[row];
  const std::string detail = bannerRowDetail(entry, ctx.wall);
  auto body = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {Rigid([&](toolkit::Context& b) {
              return components::StatusBadge(b, theme, incoming_orders::ChannelLabel(entry.Channel),
                                             channelBadgeColor(entry.Channel));
            }),
            Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& ic) {
                return toolkit::LayoutLabel(
                    ic, theme, {.weight = toolkit::Weight::kMedium, .sizeSp = scaled(theme, 14), .color = theme.palette.fg},
                    entry.Reference);
              });
            }),
            Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 10}.Layout(
                  b, [&](toolkit::Context& ic) { return smallText(ic, theme, components::TextSec(theme), detail); });
            })});
  };
  auto action = [&](toolkit::Context& c) {
    // Checked before the action label, so an order whose action is still running shows plain text
    // where its button was and cannot be started again from there.
    if (isBusy(entry.ID)) return smallText(c, theme, components::TextTer(theme), "Working…");
    const std::string_view label = bannerRowAction(entry, c.wall);
    // No one-click action applies, so a plain label stands in the button's place and
    // actionBtns_[row] is not laid out.
    if (label.empty()) return smallText(c, theme, components::TextTer(theme), "Open");
    return components::SmallOutlineButton(c, theme, actionBtns_[row], label, components::BrandPrimary);
  };
  // Only the body is wrapped in the row's clickable. The action stays beside it, so that pressing
  // the button is not also a click on the row.
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Flexed(1, [&](toolkit::Context& c) { return components::PointerClickable(c, rowBtns_[row], body, entry.Reference); }),
            Rigid(action)});
}

}  // namespace qb::incoming
