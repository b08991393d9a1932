#include "internal/ui/components/buttons.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/view_parts.h"
#include "internal/ui/toolkit/layout.h"

namespace qb::incoming {

// Stands in for the line that reports the last action's outcome.
toolkit::Dimensions Panel::layoutActionFeedback(toolkit::Context&, const toolkit::Theme&, const detailState&) {
  return {};
}

// Stands in for the order's action bar.
toolkit::Dimensions Panel::layoutActionBar(toolkit::Context&, const toolkit::Theme&,
                                           const incoming_orders::IncomingOrderDetail&) {
  return {};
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
