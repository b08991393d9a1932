/*
 * Drives the window through a cashier's screens by taps and typed text, running frames until the
 * screen, the cart or the till's database shows the result. A step that fails returns a Status
 * naming what was missing. Steps rely on where the one before left the window: ChooseHarbour taps
 * at once, so ReachStoreChoice must already have brought up the store choice.
 */
#include "tests/e2e/cashier_steps.h"

#include "internal/decimal/decimal.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/e2e/till_backend.h"

namespace qb::e2e {
namespace {

// Counts lines, not quantities, and wants the exact number: a cart that already holds more does
// not match.
Status LinesUntil(TillHand& hand, const checkout::Cart& cart, std::size_t lines, std::string_view what) {
  if (!hand.FramesUntil([&] { return cart.Items().size() == lines; })) return Fail(std::string(what) + " not rung up");
  return Ok();
}

Status Until(TillHand& hand, const std::function<bool()>& done, std::string_view what) {
  if (!hand.FramesUntil(done)) return Fail("no " + std::string(what));
  return Ok();
}

}  // namespace

Status EnterMode(TillHand& hand, std::string_view title, bool remember) {
  if (Status shown = Until(hand, [&] { return hand.Shows(title); }, "mode choice"); !shown) return shown;
  if (remember && !hand.ClickText("Remember my selection")) return Fail("no Remember my selection");
  if (!hand.ClickText(title)) return Fail("no " + std::string(title) + " card");
  return Ok();
}

Status PairTill(ComposedTill& till, TillHand& hand) {
  if (Status shown = Until(hand, [&] { return hand.Shows("Pair Device"); }, "pairing screen"); !shown) return shown;
  if (!hand.Type("abc123")) return Fail("no pairing code typed");
  const char* named = "SELECT COUNT(*) FROM settings WHERE key = 'device_name' AND value = 'Front till'";
  // A failed query counts as -1, which is not 1, so the wait simply goes on.
  return Until(hand, [&] { return Count(till, named) == 1 && !hand.Shows("Pair Device"); }, "name from the reply");
}

Status ReachStoreChoice(TillHand& hand) {
  if (Status shown = Until(hand, [&] { return hand.Shows("Send code"); }, "sign-in screen"); !shown) return shown;
  if (!hand.Type("ann@shop.co") || !hand.ClickText("Send code")) return Fail("no e-mail sent");
  if (Status shown = Until(hand, [&] { return hand.Shows("Verification code"); }, "code step"); !shown) return shown;
  if (!hand.Type("123456")) return Fail("no code typed");
  return Until(hand, [&] { return hand.Shows("Select store"); }, "store choice");
}

Status ChooseHarbour(ComposedTill& till, TillHand& hand) {
  if (!hand.ClickText("Harbour")) return Fail("no Harbour");
  // The address is the one ReachStoreChoice typed, so the sign-in must have been made through that
  // step.
  const char* lastStore = "SELECT COUNT(*) FROM user_preferences WHERE email = 'ann@shop.co' AND last_store_id = '2'";
  return Until(
      hand, [&] { return till.window->App().sidebar().StoreName == "Harbour" && Count(till, lastStore) == 1; },
      "store remembered");
}

Status RingUpSale(TillHand& hand, const checkout::Cart& cart) {
  if (!hand.ClickText("Cola")) return Fail("no Cola card");
  // The cart must start empty: one line after the cola, two after the coffee.
  if (Status rung = LinesUntil(hand, cart, 1, "the cola"); !rung) return rung;
  if (!hand.Type(kCoffeeCode)) return Fail("no field for the coffee's code");
  hand.Driver().Key(toolkit::Key::kEnter);
  return LinesUntil(hand, cart, 2, "the coffee");
}

Status AddCola(TillHand& hand, const checkout::Cart& cart) {
  // Gives the quantity of the first Cola line, or a default Decimal when there is none. With 1
  // before the tap, the wait ends once it reads more than 1; the tap may leave the number of lines
  // as it was, so that is not what is compared.
  const auto colas = [&] {
    for (const auto& item : cart.Items()) {
      if (item.Name == "Cola") return item.Quantity;
    }
    return decimal::Decimal();
  };
  const decimal::Decimal before = colas();
  if (!hand.ClickText("Cola")) return Fail("no Cola card");
  if (!hand.FramesUntil([&] { return colas() > before; })) return Fail("the added cola not rung up");
  return Ok();
}

Status Tender(TillHand& hand, const std::vector<std::pair<std::string, std::string>>& amounts) {
  if (!hand.ClickText("Choose payment (F2)")) return Fail("no Choose payment");
  if (!hand.FramesUntil([&] { return hand.Shows("Anonymous Checkout"); })) return Fail("no customer step");
  if (!hand.ClickText("Anonymous Checkout")) return Fail("no Anonymous Checkout");
  if (!hand.FramesUntil([&] { return hand.Shows("Place Order") && hand.Shows("Card"); })) {
    return Fail("no payment step");
  }
  // Only fills the fields, in the given order: placing the order is left to the caller, and an
  // empty list types nothing.
  for (const auto& [method, amount] : amounts) {
    if (!hand.TypeBeside(method, amount)) return Fail("no field beside " + method);
  }
  return Ok();
}

Status NewOrder(TillHand& hand) {
  return Until(
      hand,
      [&] {
        // Runs at each check of the wait, so a press that was not taken is tried again and its
        // result can be ignored; only the empty register ends the wait.
        if (hand.Shows("New Order")) (void)hand.ClickText("New Order");
        return hand.Shows("No items yet");
      },
      "empty register after New Order");
}

}  // namespace qb::e2e
