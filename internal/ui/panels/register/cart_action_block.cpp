// The foot of the cart pane: the action flash over the foot of the list, and
// the action block with the kitchen button, the order total and Clear, Park and
// Choose payment.
#include <algorithm>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/ui/components/buttons/action_bar.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {

toolkit::Dimensions CheckoutPanel::layoutCartActions(toolkit::Context& given, const toolkit::Theme& theme,
                                                     const CartFigures& cart,
                                                     const checkout::CartPayable& payable) {
  // An empty cart shows the block switched off rather than leaving it out,
  // so that the first product tapped moves nothing above it.
  toolkit::Context ctx = cart.lines.empty() ? given.Disabled() : given;
  const bool clearArmed = resetArmed_ && clock_.SteadyNow() < resetUntil_;
  // The cart's own currency: no store stands in for it here.
  const std::string total = sale_texts::CartMoney(payable.Amount, cart.currency);
  auto kitchen = [&](toolkit::Context& c) {
    if (!serviceTypeEnabled()) return toolkit::Dimensions{};
    return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& b) {
      b.constraints.min.x = b.constraints.max.x;
      return components::SecondaryButton(b, theme, kitchenBtn_, "Send to Kitchen — no payment");
    });
  };
  auto bar = [&](toolkit::Context& c) {
    return components::ActionBar(c, theme,
                                 {.Label = "ORDER TOTAL",
                                  .Total = total,
                                  .TertiaryBtn = &clearBtn_,
                                  .TertiaryLabel = clearArmed ? "Confirm clear" : "Clear (F1)",
                                  .SecondaryBtn = &saveBtn_,
                                  .SecondaryLabel = "Park (F4)",
                                  .PrimaryBtn = &payBtn_,
                                  .PrimaryLabel = "Choose payment (F2)"});
  };
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(ctx, {toolkit::Rigid(kitchen), toolkit::Rigid(bar)});
}

void CheckoutPanel::layoutActionFlash(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Point list) {
  if (actionFlash_.empty()) return;
  // Its deadline is read only as a frame draws it.
  if (clock_.SteadyNow() >= actionFlashUntil_) {
    actionFlash_.clear();
    return;
  }
  // Over the list rather than between it and the totals, so that the
  // totals and the buttons under it stay where the cashier's finger is.
  toolkit::Constraints across = toolkit::Constraints::Loose(list);
  across.min.x = list.x;
  const toolkit::Measured flash = toolkit::Measure(ctx, across, [&](toolkit::Context& c) {
    auto under = [&](toolkit::Context& u, toolkit::Point size) {
      toolkit::Fill(u, toolkit::Rect::FromSize({}, size), components::P(theme).Surface);
    };
    return components::LayoutOver(c, under, [&](toolkit::Context& f) {
      return toolkit::Inset{.top = 8, .bottom = 8}.Layout(f, [&](toolkit::Context& t) {
        t.constraints.min.x = t.constraints.max.x;
        return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kMedium,
                                     components::StatusSuccess, actionFlash_);
      });
    });
  });
  ctx.ops->SetOffset(flash.slot, {0, std::max(0, list.y - flash.dims.size.y)});
  ctx.ops->Call(flash.recording);
}

}  // namespace qb::register_panel
