/*
 * Reads the inventory reply into product records and works out the stock label and price text for
 * a product. Prices, stock and thresholds are kept as text when read; StockLabelFor and
 * ProductPrice interpret them later, so an odd amount doesn't cost the record.
 */
#include "internal/ui/panels/lookups/inventory_records.h"

#include "internal/decimal/decimal.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"

namespace qb::lookups_panel {

namespace {

// The fixed cut between "left" and "available"; the product's own low-stock
// threshold is not used.
const decimal::Decimal kPlentyFrom(5);

Status ReadProduct(const jsonx::Value& value, const std::string& path, invProduct& product) {
  jsonx::ObjectReader r(value, path);
  r.Scalar("id", product.ID, screen_kit::KeepText);
  r.Text("public_id", product.PublicID);
  r.Text("slug", product.Slug);
  r.Text("name", product.Name);
  r.Scalar("price", product.Price, screen_kit::KeepText);
  r.Scalar("raw_price", product.RawPrice, screen_kit::KeepText);
  r.Text("currency", product.Currency);
  r.Text("barcode", product.Barcode);
  r.Text("product_type", product.ProductType);
  r.Scalar("available_stock", product.AvailStock, screen_kit::KeepText);
  r.Bool("enabled", product.Enabled);
  r.Bool("on_demand", product.OnDemand);
  r.Scalar("low_stock_threshold", product.LowThresh, screen_kit::KeepText);
  r.Scalar("overstock_threshold", product.OverThresh, screen_kit::KeepText);
  return r.Outcome();
}

}  // namespace

Result<std::vector<invProduct>> ReadInventoryReply(const jsonx::Value& reply, const jsonx::RecordListLog& log) {
  std::vector<invProduct> products;
  jsonx::ObjectReader r(reply);
  // ReadProduct's failure leaves out that one record and logs it; a "results" member of the wrong
  // shape fails the whole reply through Outcome.
  jsonx::ReadRecordsMember(r, "results", products, log, ReadProduct);
  if (Status read = r.Outcome(); !read) return Fail(read.error());
  return products;
}

StockLabel StockLabelFor(const invProduct& product) {
  if (product.OnDemand) return {"On Demand", components::StatusSuccess};
  // Missing or unreadable stock becomes zero and so ends as "Out of Stock".
  const decimal::Decimal stock = checkout::ParseAmount(product.AvailStock).value_or(decimal::Decimal());
  if (stock.Sign() <= 0) return {"Out of Stock", components::StatusDanger};
  // Truncated for display only: 4.9 reads "4 left", where rounding up would show 5 beside a
  // warning. The comparison below uses the full value.
  const std::string whole = stock.Round(0, decimal::RoundingMode::kTruncate).String();
  if (stock < kPlentyFrom) return {whole + " left", components::StatusWarning};
  return {whole + " available", components::StatusSuccess};
}

std::string ProductPrice(const invProduct& product, std::string_view currency) {
  // Only an empty price falls back to the raw one; a price of "0.00" is text and is kept.
  return checkout::FormatMoney(product.Price.empty() ? product.RawPrice : product.Price, currency);
}

}  // namespace qb::lookups_panel
