// The foot of the cart pane: the action flash under the totals, and the
// action block with the kitchen button, the order total and Clear, Park and
// Choose payment.
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/ui/components/action_bar.h"
#include "internal/ui/components/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/checkout/cart_label.h"
#include "internal/ui/panels/checkout/cart_texts.h"
#include "internal/ui/panels/checkout/checkout_panel.h"
#include "internal/ui/toolkit/layout.h"

namespace qb::checkout_panel {

toolkit::Dimensions CheckoutPanel::layoutCartActions(toolkit::Context& given, const toolkit::Theme& theme,
                                                     const checkout::Cart& cart,
                                                     const checkout::CartPayable& payable) {
  // An empty cart shows the block switched off rather than leaving it out,
  // so that the first product tapped moves nothing above it.
  toolkit::Context ctx = cart.IsEmpty() ? given.Disabled() : given;
  const bool clearArmed = resetArmed_ && clock_.SteadyNow() < resetUntil_;
  // The cart's own currency: no store stands in for it here.
  const std::string total = CartMoney(payable.Amount, cart.Currency());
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

toolkit::Dimensions CheckoutPanel::layoutActionFlash(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (actionFlash_.empty()) return {};
  // Its deadline is read only as a frame draws it.
  if (clock_.SteadyNow() >= actionFlashUntil_) {
    actionFlash_.clear();
    return {};
  }
  return toolkit::Inset{.top = 8}.Layout(ctx, [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    return CartLabel(c, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kMedium, components::StatusSuccess,
                     actionFlash_);
  });
}

}  // namespace qb::checkout_panel
