#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/cart/customer.h"

namespace qb::checkout {
class Cart;
struct CartSnapshot;
}  // namespace qb::checkout

namespace qb::register_panel {

// The texts of one cart line's row.
struct CartLineTexts {
  std::string unitTimesQuantity;  // sale_texts::UnitTimesQuantity
  std::string total;              // the line's total as money
  std::string compactPrice;       // sale_texts::CompactPriceLine
  std::string quantity;           // FormatQuantity of its quantity

  static CartLineTexts Of(const checkout::CartItem& line);
};

// What the register shows of one state of a cart besides its payable.
struct CartFigures {
  std::vector<checkout::CartItem> lines;
  std::vector<CartLineTexts> lineTexts;  // one per line, in the same order
  decimal::Decimal subtotal;
  decimal::Decimal discount;  // the order discount with the coupon's
  std::optional<checkout::AppliedCoupon> coupon;
  std::optional<checkout::Customer> customer;
  std::string currency;      // the first line's; empty without lines
  std::string quantityText;  // FormatQuantity of the quantities' sum
  // The quantities of every line of a product, whatever its options.
  std::map<std::string, decimal::Decimal, std::less<>> productQuantities;

  static CartFigures Of(const checkout::CartSnapshot& state);
  // Zero for a product without lines.
  decimal::Decimal QuantityOf(std::string_view product_id) const;
};

// The figures of the till's cart, taken again only once the cart has
// changed: a frame over a large sale copies and sums nothing. Frame thread;
// the cart must outlive it.
class CartFiguresPerRevision {
 public:
  explicit CartFiguresPerRevision(const checkout::Cart& cart) : cart_(cart) {}

  // The figures of the cart as it stands. A frame holds on to them while it
  // reads them, whatever changes the cart meanwhile.
  std::shared_ptr<const CartFigures> Current();

 private:
  const checkout::Cart& cart_;
  std::uint64_t revision_ = 0;
  std::shared_ptr<const CartFigures> figures_;  // as of revision_
};

}  // namespace qb::register_panel
