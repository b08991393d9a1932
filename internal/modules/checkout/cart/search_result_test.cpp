/*
 * Pins the label of each named stock class and of the values just outside them, 3 and -1, which
 * take the default branch.
 */
#include "internal/modules/checkout/cart/search_result.h"

#include <gtest/gtest.h>

namespace qb::checkout {
namespace {

TEST(SearchResultTest, StockStatusText) {
  EXPECT_EQ(String(StockStatus::kInStock), "In Stock");
  EXPECT_EQ(String(StockStatus::kLowStock), "Low Stock");
  EXPECT_EQ(String(StockStatus::kOutOfStock), "Out of Stock");
  EXPECT_EQ(String(static_cast<StockStatus>(3)), "In Stock");
  EXPECT_EQ(String(static_cast<StockStatus>(-1)), "In Stock");
}

}  // namespace
}  // namespace qb::checkout
