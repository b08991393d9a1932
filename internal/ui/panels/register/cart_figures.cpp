/*
 * Turns a cart's state into the amounts, texts and per-product sums the register draws, and keeps
 * them until the cart's revision moves. Current compares revisions and, on a change, builds a new
 * immutable set from a snapshot; readers of the old set keep it through their own pointer.
 */
#include "internal/ui/panels/register/cart_figures.h"

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_snapshot.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"

namespace qb::register_panel {

CartLineTexts CartLineTexts::Of(const checkout::CartItem& line) {
  return {.unitTimesQuantity = sale_texts::UnitTimesQuantity(line),
          .total = sale_texts::CartMoney(line.LineTotal(), line.Currency),
          .compactPrice = sale_texts::CompactPriceLine(line),
          .quantity = checkout::FormatQuantity(line.Quantity)};
}

CartFigures CartFigures::Of(const checkout::CartSnapshot& state) {
  const checkout::CartAmounts amounts = state.Amounts();
  // Everything comes from the one snapshot passed in, so lines, texts and amounts agree with each
  // other.
  CartFigures figures{.lines = state.Items,
                      .lineTexts = {},
                      .subtotal = amounts.Subtotal,
                      .discount = amounts.Discount,
                      .coupon = state.Coupon,
                      .customer = state.Customer,
                      .currency = state.Currency(),
                      .quantityText = checkout::FormatQuantity(state.TotalQuantity()),
                      .productQuantities = {}};
  figures.lineTexts.reserve(state.Items.size());
  for (const checkout::CartItem& line : state.Items) {
    figures.lineTexts.push_back(CartLineTexts::Of(line));
    // A missing product starts at zero, so lines of 1 and 2 of one product add up to 3.
    figures.productQuantities[line.ProductID] += line.Quantity;
  }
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
  // The first call has no figures yet and must build them even if the revision equals the initial
  // 0.
  if (!figures_ || revision != revision_) {
    figures_ = std::make_shared<const CartFigures>(CartFigures::Of(cart_.Snapshot()));
    revision_ = revision;
  }
  return figures_;
}

}  // namespace qb::register_panel
