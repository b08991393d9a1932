#include "internal/modules/checkout/cart/payable_per_revision.h"

#include "internal/modules/checkout/cart/cart.h"

namespace qb::checkout {

CartPayable PayablePerRevision::For(const std::optional<connect::TaxRulesetWire>& wire) {
  std::lock_guard lock(mu_);
  // Read before the amounts: a change in between leaves a revision that is
  // already behind, and the next ask works the payable out again.
  const std::uint64_t revision = cart_.Revision();
  if (!last_ || last_->revision != revision || last_->wire != wire) {
    last_ = Worked{.revision = revision, .wire = wire, .payable = cartPayable(wire, cart_.Amounts())};
  }
  return last_->payable;
}

}  // namespace qb::checkout
