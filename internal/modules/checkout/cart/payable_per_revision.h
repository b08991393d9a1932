#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/connect/endpoints/tax_ruleset_wire.h"

namespace qb::checkout {

class Cart;

// The payable of one cart, worked out again only when the cart has changed
// or the ruleset differs since the last ask: screens ask on every frame.
// Safe from any thread; the cart must outlive it.
class PayablePerRevision {
 public:
  explicit PayablePerRevision(const Cart& cart) : cart_(cart) {}

  // cartPayable of the cart as it stands.
  CartPayable For(const std::optional<connect::TaxRulesetWire>& wire);

 private:
  struct Worked {
    std::uint64_t revision = 0;
    std::optional<connect::TaxRulesetWire> wire;
    CartPayable payable;
  };

  const Cart& cart_;
  std::mutex mu_;
  std::optional<Worked> last_;  // guarded by mu_
};

}  // namespace qb::checkout
