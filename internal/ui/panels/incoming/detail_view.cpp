/*
 * Lays out the detail screen of one incoming order from a snapshot of its state. A first load, an
 * error or a missing order takes over the whole area; otherwise a header, a meal plan line, action
 * feedback and an action bar surround a scrolling body of cards. The wording comes prepared from
 * cardTexts_, so this code decides placement and which parts appear. It draws Panel's buttons
 * without reading their clicks.
 */
#include <vector>

#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/error_state.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/detail_cards.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/view_parts.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::incoming {

namespace {

// Below this body width the right column's cards go under the left's.
constexpr float kTwoColumnsDp = 1040;

// The widget `before` dp after the previous one of a row.
toolkit::Dimensions after(toolkit::Context& ctx, float before, toolkit::Widget widget) {
  // The gap belongs to the widget, so a caller that returns empty Dimensions before calling this
  // leaves neither in the row.
  return toolkit::Inset{.left = before}.Layout(ctx, widget);
}

}  // namespace

// A reload that still holds the order passes the first check and keeps the full layout, while an
// error hides even an order that is still held.
toolkit::Dimensions Panel::layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme, const detailState& snapshot) {
  if (snapshot.loading && !snapshot.detail) {
    return centredInArea(ctx, [&](toolkit::Context& c) { return components::LoadingRow(c, theme, "Loading order…"); });
  }
  // Checked before the missing order, because a failed first load has an error and no order, and
  // would otherwise be reported as an order that is gone.
  if (!snapshot.err.empty()) {
    const components::ErrorAction actions[] = {{.Btn = &detailRetryBtn_, .Label = "Try Again", .Primary = true},
                                               {.Btn = &backBtn_, .Label = "← Back to Incoming Orders"}};
    return centredInArea(ctx, [&](toolkit::Context& c) {
      return components::ErrorState(c, theme, "Couldn't open this order", snapshot.err, actions);
    });
  }
  if (!snapshot.detail) {
    const components::ErrorAction actions[] = {
        {.Btn = &backBtn_, .Label = "← Back to Incoming Orders", .Primary = true}};
    return centredInArea(ctx, [&](toolkit::Context& c) {
      return components::ErrorState(c, theme, "This order is no longer available",
                                    "It may have been accepted, rejected, or expired elsewhere.", actions);
    });
  }
  const incoming_orders::IncomingOrderDetail& detail = *snapshot.detail;
  const detailTexts& texts = cardTexts_.For(snapshot.detail);
  auto mealPlanLine = [&](toolkit::Context& c) {
    // An order without this line gives zero size, which also drops the 10 dp under it.
    if (texts.mealPlanLine.empty()) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 10}.Layout(c, [&](toolkit::Context& ic) {
      return toolkit::LayoutLabel(
          ic, theme, {.sizeSp = theme.textSize, .color = components::PaletteFor(theme).TextPrimary}, texts.mealPlanLine);
    });
  };
  auto body = [&](toolkit::Context& c) {
    // The list has a single element, the whole body, so the cards scroll together and the index
    // goes unused.
    return detailScroll_.Layout(c, theme, 1, [&](toolkit::Context& lc, int) {
      // Raises the minimum width to the maximum so that the body fills the list rather than
      // shrinking to its cards.
      lc.constraints.min.x = lc.constraints.max.x;
      return layoutDetailBody(lc, theme, texts, snapshot);
    });
  };
  // The body is the one flexed child: it gets the height the rigid rows leave, so the header and
  // the action bar stay put while the cards scroll.
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutDetailHeader(c, theme, texts, detail, snapshot.loading); }),
            toolkit::Rigid(mealPlanLine),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutActionFeedback(c, theme, snapshot); }),
            toolkit::Flexed(1, body),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutActionBar(c, theme, detail); })});
}

// When layoutDetail calls this, loading is true only during a reload, as a first load never gets
// as far as the header.
toolkit::Dimensions Panel::layoutDetailHeader(toolkit::Context& ctx, const toolkit::Theme& theme,
                                              const detailTexts& texts,
                                              const incoming_orders::IncomingOrderDetail& detail, bool loading) {
  const incoming_orders::IncomingOrderEntry& entry = detail.Entry;
  const components::Palette& palette = components::PaletteFor(theme);
  auto secondary = [&](toolkit::Context& c, std::string_view text) {
    return toolkit::LayoutLabel(c, theme, {.sizeSp = theme.textSize * 14 / 16, .color = palette.TextSecondary}, text);
  };
  auto title = [&](toolkit::Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::LayoutLabel(b, theme,
                                          {.stack = toolkit::FontStack::kHeading,
                                           .weight = toolkit::Weight::kBold,
                                           .sizeSp = theme.textSize * 24 / 16,
                                           .color = components::BrandPrimary},
                                          entry.Reference);
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return after(b, 12, [&](toolkit::Context& ic) {
                return components::StatusBadge(ic, theme, texts.channelBadge, texts.channelColor);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return after(b, 6, [&](toolkit::Context& ic) {
                return components::StatusBadge(ic, theme, texts.statusBadge, texts.statusColor);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              // Tested before entry.Thread is dereferenced below; a thread with an unread count of
              // 0 gets no badge either.
              if (!entry.HasUnread()) return toolkit::Dimensions{};
              return after(b, 12, [&](toolkit::Context& ic) {
                return components::UnreadBadge(ic, theme, entry.Thread->UnreadCount);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              if (texts.storeName.empty()) return toolkit::Dimensions{};
              return after(b, 12, [&](toolkit::Context& ic) { return secondary(ic, texts.storeName); });
            })});
  };
  auto status = [&](toolkit::Context& c) {
    // The row has to span the full width, so that the flexed title takes the spare room and pushes
    // the rest to the right edge.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Flexed(1, title), toolkit::Rigid([&](toolkit::Context& b) {
              if (!entry.PaidUpfront()) return toolkit::Dimensions{};
              return toolkit::Inset{.right = 10}.Layout(b, [&](toolkit::Context& ic) {
                return components::StatusBadge(ic, theme, "PAID", components::StatusSuccess);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) { return secondary(b, entry.TimeSincePlaced); }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return after(b, 12, [&](toolkit::Context& ic) {
                // During a reload the loading row takes the button's place, so Refresh is not
                // drawn until the load ends.
                if (loading) return components::LoadingRow(ic, theme, "Refreshing…");
                return components::SmallGhostButton(ic, theme, detailRefreshBtn_, "Refresh");
              });
            })});
  };
  return toolkit::Inset{.bottom = 16}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.bottom = 10}.Layout(b, [&](toolkit::Context& ic) {
                return leftAligned(ic, [&](toolkit::Context& l) {
                  return components::SmallGhostButton(l, theme, backBtn_, "← Incoming Orders");
                });
              });
            }),
            toolkit::Rigid(status)});
  });
}

toolkit::Dimensions Panel::layoutDetailBody(toolkit::Context& ctx, const toolkit::Theme& theme,
                                            const detailTexts& texts, const detailState& snapshot) {
  const std::vector<timelineText>& timeline = cardTexts_.For(snapshot.timeline);
  // These lambdas hold references to this method's arguments and locals, so the lists built from
  // them must be laid out before it returns. The fulfillment and payment ones dereference their
  // texts unchecked and may only be added when those are set.
  auto notes = [&](toolkit::Context& c) { return layoutNotesCard(c, theme, texts.notes); };
  auto items = [&](toolkit::Context& c) { return layoutItemsCard(c, theme, texts); };
  auto fulfillment = [&](toolkit::Context& c) { return layoutFulfillmentCard(c, theme, *texts.fulfillment); };
  auto customer = [&](toolkit::Context& c) { return layoutCustomerCard(c, theme, texts); };
  auto payment = [&](toolkit::Context& c) { return layoutPaymentCard(c, theme, *texts.payment); };
  auto linked = [&](toolkit::Context& c) { return layoutLinkedOrderCard(c, theme, texts, linkedOrderBtn_); };
  auto events = [&](toolkit::Context& c) { return layoutTimelineCard(c, theme, timeline); };

  std::vector<toolkit::Widget> left, right;
  if (!texts.notes.empty()) left.emplace_back(notes);
  left.emplace_back(items);
  if (texts.fulfillment) left.emplace_back(fulfillment);
  right.emplace_back(customer);
  // ShowFees is a callback that may be unset, so it is tested before the call. Unset or returning
  // false, it hides the payment card even when the order has fees.
  if (texts.payment && ShowFees && ShowFees()) right.emplace_back(payment);
  if (!texts.linkedOrderID.empty()) right.emplace_back(linked);
  if (!timeline.empty()) right.emplace_back(events);

  // The threshold is converted to pixels to match the constraint: at density 1.5 it is 1560 px.
  // The comparison is strict, so exactly 1040 dp gets two columns.
  if (ctx.constraints.max.x < ctx.Dp(kTwoColumnsDp)) {
    left.insert(left.end(), right.begin(), right.end());
    return stack(ctx, left);
  }
  // The gap comes off first and the weights share the rest: a 1040 dp body leaves 1024 dp, about
  // 635 for the left column and 389 for the right.
  return toolkit::Flex{}.Layout(
      ctx, {toolkit::Flexed(0.62f, [&](toolkit::Context& c) { return stack(c, left); }),
            toolkit::Rigid([](toolkit::Context& c) { return toolkit::Dimensions{{c.Dp(16), 0}}; }),
            toolkit::Flexed(0.38f, [&](toolkit::Context& c) { return stack(c, right); })});
}

}  // namespace qb::incoming
