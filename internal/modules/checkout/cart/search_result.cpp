/*
 * Gives each stock class its fixed display text, a view of a string literal that never expires.
 */
#include "internal/modules/checkout/cart/search_result.h"

namespace qb::checkout {

std::string_view String(StockStatus status) {
  switch (status) {
    case StockStatus::kLowStock:
      return "Low Stock";
    case StockStatus::kOutOfStock:
      return "Out of Stock";
    default:
      return "In Stock";
  }
}

}  // namespace qb::checkout
