// Age checks on the register: the warning prompt under every line that still
// needs one, its two answers, and the guards that hold payment and the
// kitchen send while any line waits.
#include <set>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/tones.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {

// Asks the buttons of the waiting lines in cart order until one was clicked, applies that answer
// and returns true; lines after it are not asked in this call. With Wine and Cigarettes both
// clicked, Wine is confirmed and Cigarettes still waits.
bool CheckoutPanel::handleAgeCheckEvents(const toolkit::Context& ctx) {
  checkout::Cart& cart = *module_->Cart();
  const CartLines pending = cart.PendingAgeChecks();
  // The set holds views into the keys of the lines in pending, so pending has to outlive it.
  std::set<std::string_view, std::less<>> pendingKeys;
  for (const checkout::CartItem& line : pending) pendingKeys.insert(sale_texts::CartLineKey(line));
  // One answer a frame: the cart changes with it.
  bool acted = false;
  for (const checkout::CartItem& line : pending) {
    const std::string_view key = sale_texts::CartLineKey(line);
    // An entry already there is kept with its click state; a line seen for the first time gets
    // fresh buttons.
    AgeCheckButtons& buttons = ageCheckBtns_.try_emplace(std::string(key)).first->second;
    // Asked before Remove, so if both were clicked for the same frame the line is confirmed and
    // stays.
    if (buttons.confirm.Clicked(ctx)) {
      cart.ConfirmAgeCheck(key, clock_.Now());
      setActionFlash("Age checked: " + line.Name);
      acted = true;
      break;
    }
    if (buttons.decline.Clicked(ctx)) {
      cart.DeclineAgeCheck(key);
      // Removing a line shortens the cart, and the per-line button pools have to match it before
      // the lines are drawn again.
      syncCartButtons();
      setActionFlash("Removed " + line.Name + ": age not confirmed");
      acted = true;
      break;
    }
  }
  // Buttons of lines that no longer wait go, clicks and all.
  std::erase_if(ageCheckBtns_, [&](const auto& entry) { return !pendingKeys.contains(entry.first); });
  // The keys were gathered before the answer, so the erase above passes over a line just
  // confirmed; its buttons go in the next frame's pass.
  if (acted) window_.RequestRedraw();
  return acted;
}

bool CheckoutPanel::paymentBlockedByAgeCheck() {
  return blockedByAgeCheck("Check the customer's age on the highlighted line before payment.");
}

bool CheckoutPanel::kitchenBlockedByAgeCheck() {
  return blockedByAgeCheck("Check the customer's age on the highlighted line before sending the order.");
}

// Reads the cart at the moment of the attempt: one waiting line is enough to hold the action, and
// the flash is replaced only then. True tells the caller to stop.
bool CheckoutPanel::blockedByAgeCheck(std::string text) {
  if (module_->Cart()->PendingAgeChecks().empty()) return false;
  setActionFlash(std::move(text));
  return true;
}

toolkit::Dimensions CheckoutPanel::layoutCartLine(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                  const checkout::CartItem& line, const CartLineTexts& texts, int index) {
  const std::string_view key = sale_texts::CartLineKey(line);
  // The cart is asked again here, so a line answered since the event pass is drawn without its
  // prompt.
  if (!module_->Cart()->NeedsAgeCheck(key)) return layoutCartItem(ctx, theme, line, texts, index);
  // A line can start waiting after the event pass, so its buttons may have to be made here.
  AgeCheckButtons& buttons = ageCheckBtns_.try_emplace(std::string(key)).first->second;
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& c) { return layoutCartItem(c, theme, line, texts, index); }),
            toolkit::Rigid([&](toolkit::Context& c) { return layoutAgeCheckPrompt(c, theme, line, buttons); })});
}

toolkit::Dimensions CheckoutPanel::layoutAgeCheckPrompt(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                        const checkout::CartItem& line, AgeCheckButtons& buttons) {
  const components::ToneColors warning = components::WarningColors(theme);
  // Called with the size the content came to, so the surface grows with a hint that wraps.
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    toolkit::FillRounded(u, toolkit::Rect::FromSize({}, size), static_cast<float>(u.Dp(8)), warning.Surface);
  };
  auto texts = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) {
              return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kSemiBold,
                                           warning.Foreground, "Check ID · " + line.AgeCheckLabel());
            }),
            toolkit::Rigid([&](toolkit::Context& h) {
              return sale_texts::CartLabel(h, theme, toolkit::FontStack::kDefault, 12, toolkit::Weight::kNormal,
                                           components::TextSec(theme),
                                           "Confirm the customer is old enough, or remove the item.");
            })});
  };
  auto row = [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    // The texts get the width the two buttons leave, which keeps the buttons at the right edge and
    // makes the hint wrap rather than push them out.
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Flexed(1, texts), toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 8}.Layout(b, [&](toolkit::Context& s) {
                return components::SmallSecondaryButton(s, theme, buttons.decline, "Remove");
              });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return toolkit::Inset{.left = 6}.Layout(b, [&](toolkit::Context& s) {
                return components::SmallButton(s, theme, buttons.confirm, "Age checked");
              });
            })});
  };
  return toolkit::Inset{.top = 4, .bottom = 8}.Layout(ctx, [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    // The inset of 10 lies inside the painted surface, while the 4 and 8 above stay outside it. Of
    // a width of 300 the row gets 280.
    return components::LayoutOver(
        c, under, [&](toolkit::Context& l) { return toolkit::Inset::Uniform(10).Layout(l, row); });
  });
}

}  // namespace qb::register_panel
