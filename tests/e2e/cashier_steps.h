#pragma once

// A cashier's steps on the composed window over the backend of
// till_backend.h: the first run's mode choice, pairing and sign-in, and the
// sales of its shelf on the register.
#include <string>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/checkout/cart/cart.h"
#include "tests/e2e/composed_till.h"
#include "tests/e2e/till_hand.h"

namespace qb::e2e {

// The mode choice's card `title`, with "Remember my selection" ticked first
// when `remember`.
Status EnterMode(TillHand& hand, std::string_view title, bool remember);
// A code typed into the pairing screen, until the screen is left with the
// till paired: the button reads "Pairing..." while the attempt runs, so only
// once the reply's name, saved last, is in.
Status PairTill(ComposedTill& till, TillHand& hand);
// The staff member's e-mail and code, until the store choice shows.
Status ReachStoreChoice(TillHand& hand);
// Harbour chosen, until the sidebar names it and it is remembered for the
// staff member.
Status ChooseHarbour(ComposedTill& till, TillHand& hand);

// The cola by a tap on its card, the coffee by its code and Enter, each
// until `cart`, the register's, holds it.
Status RingUpSale(TillHand& hand, const checkout::Cart& cart);
// One more cola by a tap on its card.
Status AddCola(TillHand& hand, const checkout::Cart& cart);
// Pay, no customer, and each (method, amount) typed into the method's field.
Status Tender(TillHand& hand, const std::vector<std::pair<std::string, std::string>>& amounts);
// New Order on the confirmation, tapped until the register is empty: the
// confirmation takes no press for a moment after it appears.
Status NewOrder(TillHand& hand);

}  // namespace qb::e2e
