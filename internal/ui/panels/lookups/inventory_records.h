#pragma once

#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::lookups_panel {

// One product of the stock lookup as the backend returns it; amounts and
// quantities are its decimal texts.
struct invProduct {
  std::string ID;
  std::string PublicID;
  std::string Slug;
  std::string Name;
  std::string Price;
  std::string RawPrice;
  std::string Currency;
  std::string Barcode;
  std::string ProductType;
  std::string AvailStock;
  bool Enabled = false;
  bool OnDemand = false;
  std::string LowThresh;
  std::string OverThresh;
};

// The products of one search; the reply's other keys are not read.
[[nodiscard]] Result<std::vector<invProduct>> ReadInventoryReply(const jsonx::Value& reply,
                                                                 const jsonx::RecordListLog& log);

// The coloured label under a product's price.
struct StockLabel {
  std::string text;
  toolkit::Color color;

  friend bool operator==(const StockLabel&, const StockLabel&) = default;
};

// "On Demand", "%d left" below 5, "%d available" from 5, else "Out of
// Stock"; a stock text that does not read as an amount counts as 0.
StockLabel StockLabelFor(const invProduct& product);

// The price shown: the price, else the raw price, as money in `currency`.
std::string ProductPrice(const invProduct& product, std::string_view currency);

}  // namespace qb::lookups_panel
