#include "internal/ui/components/buttons.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/view_parts.h"
#include "internal/ui/toolkit/layout.h"

namespace qb::incoming {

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
