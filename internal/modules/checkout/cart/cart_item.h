#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "internal/decimal/decimal.h"

namespace qb::checkout {

// One option chosen in the product configurator.
struct SelectedOption {
  std::string OptionID;
  std::string Name;
  std::string GroupName;
  decimal::Decimal Quantity;
  decimal::Decimal UnitPrice;

  bool operator==(const SelectedOption&) const = default;
};

// One line of the cart. A plain value: copies are independent.
struct CartItem {
  // The line's identity (Cart::AddConfiguredItem); empty only on lines read
  // from a stored cart that had none.
  std::string LineID;
  std::string ProductID;
  std::string Name;
  decimal::Decimal BasePrice;    // the product's own unit price
  decimal::Decimal UnitPrice;    // BasePrice plus the chosen options, per unit
  decimal::Decimal Quantity;     // above zero while the line is in a cart
  decimal::Decimal DiscountAmt;  // on the whole line
  std::string Currency;
  std::string Barcode;
  std::string ImageURL;
  std::string ProductType;
  bool VariablePrice = false;
  bool AllowFractions = false;
  std::string AvailableStock;  // as the catalogue gave it
  bool OnDemand = false;
  std::vector<SelectedOption> Options;
  std::vector<std::string> ContentClasses;
  std::int64_t MinAge = 0;
  bool IsExplicit = false;

  bool operator==(const CartItem&) const = default;

  // UnitPrice × Quantity − DiscountAmt, exact.
  decimal::Decimal LineTotal() const;
  // FormatQuantity of the quantity.
  std::string QuantityDisplay() const;
  // The line's restriction keys and label (age_checks.h).
  std::vector<std::string> AgeCheckKeys() const;
  std::string AgeCheckLabel() const;
};

// A coupon the backend accepted for the sale.
struct AppliedCoupon {
  std::string Code;
  std::string DealID;
  std::string DealName;
  decimal::Decimal DiscountAmount;  // taken off the order
  bool FreeDelivery = false;

  bool operator==(const AppliedCoupon&) const = default;
};

// A quantity as staff see it: shortest text grouped in thousands ("1,234",
// "2.5", "0.125").
std::string FormatQuantity(const decimal::Decimal& quantity);

}  // namespace qb::checkout
