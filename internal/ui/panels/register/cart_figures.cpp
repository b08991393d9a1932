#include "internal/ui/panels/register/cart_figures.h"

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_snapshot.h"

namespace qb::register_panel {

CartFigures CartFigures::Of(const checkout::CartSnapshot& state) {
  const checkout::CartAmounts amounts = state.Amounts();
  CartFigures figures{.lines = state.Items,
                      .subtotal = amounts.Subtotal,
                      .discount = amounts.Discount,
                      .coupon = state.Coupon,
                      .customer = state.Customer,
                      .currency = state.Currency(),
                      .quantityText = checkout::FormatQuantity(state.TotalQuantity()),
                      .productQuantities = {}};
  for (const checkout::CartItem& line : state.Items) figures.productQuantities[line.ProductID] += line.Quantity;
  return figures;
}

decimal::Decimal CartFigures::QuantityOf(std::string_view product_id) const {
  const auto found = productQuantities.find(product_id);
  return found == productQuantities.end() ? decimal::Decimal() : found->second;
}

std::shared_ptr<const CartFigures> CartFiguresPerRevision::Current() {
  // Read before the copy: a change in between leaves a revision that is
  // already behind, and the next frame takes the figures again.
  const std::uint64_t revision = cart_.Revision();
  if (!figures_ || revision != revision_) {
    figures_ = std::make_shared<const CartFigures>(CartFigures::Of(cart_.Snapshot()));
    revision_ = revision;
  }
  return figures_;
}

}  // namespace qb::register_panel
