#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qb::checkout {

// One row of the till's sale catalogue as read, with its age restrictions
// already resolved (its own, or the label catalogue's).
struct CheckoutProduct {
  std::string ProductID;
  std::string Name;
  std::string Price;
  std::string Currency;
  std::string Barcode;
  std::string CategoryID;
  std::string ProductType;
  std::string AvailableStock;
  bool VariablePrice = false;
  std::string MinimumPrice;
  std::string MaximumPrice;
  bool AllowFractions = false;
  bool OnDemand = false;
  std::string ImageURL;
  std::string StationID;
  std::vector<std::string> ContentClasses;
  std::int64_t MinAge = 0;  // 0: none
  bool IsExplicit = false;
};

struct CheckoutCategory {
  std::int64_t ID = 0;
  std::string Name;
  std::string Slug;
  std::vector<std::int64_t> ChildIDs;
};

struct ProductOption {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Price;
  bool Available = false;
  bool TrackStock = false;
  std::string AvailableStock;
  std::string LinkedProductID;
};

struct ProductOptionGroup {
  std::string ID;
  std::string Name;
  std::string Description;
  bool Required = false;
  std::int64_t MinSelect = 0;
  std::int64_t MaxSelect = 0;
  std::vector<ProductOption> Options;
};

// Whether a product sells in fractional quantities when the backend does not
// say: not for plans and tickets, for every other type.
bool fractionsAllowedByDefault(const std::string& product_type);

}  // namespace qb::checkout
