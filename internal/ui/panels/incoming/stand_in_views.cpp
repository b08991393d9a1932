#include "internal/modules/incoming_orders/model/labels.h"
#include "internal/ui/components/badges.h"
#include "internal/ui/components/buttons.h"
#include "internal/ui/components/error_state.h"
#include "internal/ui/components/loading.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/incoming/order_card.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/view_parts.h"
#include "internal/ui/toolkit/layout.h"

namespace qb::incoming {

// Stands in for the order detail view, which replaces it with the order in full.
toolkit::Dimensions Panel::layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme, const detailState& snapshot) {
  if (snapshot.loading && !snapshot.detail) {
    return centredInArea(ctx, [&](toolkit::Context& c) { return components::LoadingRow(c, theme, "Loading order…"); });
  }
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
  const incoming_orders::IncomingOrderEntry& entry = snapshot.detail->Entry;
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx,
      {toolkit::Rigid([&](toolkit::Context& c) {
         return toolkit::Inset{.bottom = 10}.Layout(
             c, [&](toolkit::Context& ic) { return components::SmallGhostButton(ic, theme, backBtn_, "← Incoming Orders"); });
       }),
       toolkit::Rigid([&](toolkit::Context& c) {
         return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
             c, {toolkit::Rigid([&](toolkit::Context& b) { return screenHeading(b, theme, entry.Reference); }),
                 toolkit::Rigid([&](toolkit::Context& b) {
                   return toolkit::Inset{.left = 10}.Layout(b, [&](toolkit::Context& ic) {
                     return components::StatusBadge(ic, theme, incoming_orders::StatusLabel(entry.Status),
                                                    statusBadgeColor(entry.Status));
                   });
                 }),
                 toolkit::Rigid([&](toolkit::Context& b) {
                   return toolkit::Inset{.left = 12}.Layout(b, [&](toolkit::Context& ic) {
                     if (snapshot.loading) return components::LoadingRow(ic, theme, "Refreshing…");
                     return components::SmallGhostButton(ic, theme, detailRefreshBtn_, "Refresh");
                   });
                 })});
       })});
}

// Stands in for the chat hand-off, which replaces it with the thread's QR code.
toolkit::Dimensions Panel::layoutHandoff(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) {
              return toolkit::Inset{.bottom = 16}.Layout(
                  c, [&](toolkit::Context& ic) { return components::SmallGhostButton(ic, theme, handoffCloseBtn_, "← Back"); });
            }),
            toolkit::Rigid([&](toolkit::Context& c) { return screenHeading(c, theme, handoff_.reference); })});
}

}  // namespace qb::incoming
