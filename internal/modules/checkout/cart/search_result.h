#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb::checkout {

// A product's stock class. Values outside the three named ones can arrive and
// read as in stock.
enum class StockStatus : int { kInStock = 0, kLowStock = 1, kOutOfStock = 2 };

// "Low Stock", "Out of Stock", or "In Stock" for any other value.
std::string_view String(StockStatus status);

// A product as the register lists it and adds it to the cart. Prices and stock
// stay the decimal texts they arrived as.
struct SearchResult {
  std::string PublicID;
  std::string Name;
  std::string Price;
  std::string Currency;
  std::string Barcode;
  std::string Category;
  std::string CategoryID;
  std::string ProductType;
  std::string ImageURL;
  checkout::StockStatus StockStatus = checkout::StockStatus::kInStock;
  std::string AvailableStock;
  bool OnDemand = false;
  bool VariablePrice = false;
  std::string MinimumPrice;
  std::string MaximumPrice;
  bool AllowFractions = false;
  std::vector<std::string> ContentClasses;
  std::int64_t MinAge = 0;
  bool IsExplicit = false;
};

}  // namespace qb::checkout
