/*
 * Turns catalogue rows and backend inventory items into the same SearchResult, and decides which
 * of the two sources answers a request. FromCatalogRow and FromBackend do the converting, each
 * with its own low-stock rule, and StockDisplay later words the status they set. Search and
 * LookupBarcode try the catalogue, then need a selected store to go on to SearchBackend, and pass
 * what it returns through the catalogue's enrichRestrictions. Browsing, categories and options
 * stay with the catalogue, so they give results with no store selected.
 */
#include "internal/modules/checkout/catalog/search_service.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <utility>

#include "internal/base/text.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/catalog/catalog_json.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

namespace {

using nlohmann::json;
using catalog_json::Flag;
using catalog_json::Text;

// Stock as an amount, empty text reading as zero; nothing when unreadable.
std::optional<decimal::Decimal> StockAmount(const std::string& text) {
  auto amount = ParseAmount(text);
  if (!amount) return std::nullopt;
  return *amount;
}

SearchResult FromBackend(const json& item) {
  SearchResult result;
  result.PublicID = Text(item, "id");
  result.Name = Text(item, "name");
  result.Price = Text(item, "price");
  result.Currency = Text(item, "currency");
  result.Barcode = Text(item, "barcode");
  result.ProductType = Text(item, "product_type");
  result.AvailableStock = Text(item, "available_stock");
  result.OnDemand = Flag(item, "on_demand");
  result.VariablePrice = Flag(item, "variable_price");
  result.MinimumPrice = Text(item, "minimum_price_point");
  result.MaximumPrice = Text(item, "maximum_price_point");
  result.IsExplicit = Flag(item, "is_explicit");
  // An item with price "" and raw_price "1200" ends up with the price "1200".
  if (result.Price.empty()) result.Price = Text(item, "raw_price");
  if (auto image = item.find("headline_image"); image != item.end() && image->is_object()) {
    result.ImageURL = Text(*image, "url");
  }
  if (auto classes = item.find("content_classes"); classes != item.end() && !classes->is_null()) {
    // Throws when the member is not a list of strings, which makes the whole item unreadable
    // rather than dropping its restrictions unnoticed.
    result.ContentClasses = classes->get<std::vector<std::string>>();
  }
  // A negative age is raised to 0, so -1 gives 0.
  result.MinAge = std::max<std::int64_t>(catalog_json::Integer(item, "min_age"), 0);
  result.AllowFractions = catalog_json::AllowFractions(item, result.ProductType);
  // On-demand items skip the stock rules and keep the default status, in stock, even with a stock
  // of 0.
  if (!result.OnDemand) {
    const auto stock = StockAmount(result.AvailableStock);
    // Empty stock text reads as zero and so counts as out of stock, while text that is no number,
    // such as "lots", leaves the status at in stock.
    if (stock && stock->Sign() <= 0) {
      result.StockStatus = StockStatus::kOutOfStock;
    } else if (stock) {
      const auto threshold = StockAmount(Text(item, "low_stock_threshold"));
      // Low means stock at or below the item's own threshold: 3 with a threshold of 3 is low, 3
      // with a threshold of 0 is not. A missing threshold reads as zero and turns the rule off.
      if (threshold && threshold->Sign() > 0 && !(*threshold < *stock)) result.StockStatus = StockStatus::kLowStock;
    }
  }
  return result;
}

// A catalogue row as a search result, `store_currency` when it has none.
SearchResult FromCatalogRow(CheckoutProduct product, std::string_view store_currency) {
  SearchResult result;
  result.PublicID = std::move(product.ProductID);
  result.Name = std::move(product.Name);
  result.Price = std::move(product.Price);
  // The sync writes an empty currency, so synced rows take the store's here.
  result.Currency = product.Currency.empty() ? std::string(store_currency) : std::move(product.Currency);
  result.Barcode = std::move(product.Barcode);
  result.CategoryID = std::move(product.CategoryID);
  result.ProductType = product.ProductType.empty() ? "PRODUCT" : std::move(product.ProductType);
  result.ImageURL = std::move(product.ImageURL);
  result.AvailableStock = std::move(product.AvailableStock);
  result.OnDemand = product.OnDemand;
  result.VariablePrice = product.VariablePrice;
  result.MinimumPrice = std::move(product.MinimumPrice);
  result.MaximumPrice = std::move(product.MaximumPrice);
  result.AllowFractions = product.AllowFractions;
  result.ContentClasses = std::move(product.ContentClasses);
  result.MinAge = product.MinAge;
  result.IsExplicit = product.IsExplicit;
  if (!product.OnDemand) {
    // Read from the result, because the product's own text was moved out above.
    const auto stock = StockAmount(result.AvailableStock);
    // The synced columns hold no threshold, so a fixed one of 5 applies: 4 and 2.5 are low, 5 is
    // not.
    if (stock && stock->Sign() <= 0) {
      result.StockStatus = StockStatus::kOutOfStock;
    } else if (stock && *stock < decimal::Decimal(5)) {
      result.StockStatus = StockStatus::kLowStock;
    }
  }
  return result;
}

}  // namespace

SearchService::SearchService(std::shared_ptr<CheckoutProductStore> catalog, std::shared_ptr<auth::AuthState> auth,
                             std::shared_ptr<connect::APIClient> client, logging::Logger logger)
    : catalog_(std::move(catalog)), auth_(std::move(auth)), client_(std::move(client)), logger_(std::move(logger)) {}

// Empty when no store is selected, which the two callers turn into an error before they ask the
// backend.
std::string SearchService::SelectedStoreID() const {
  auto store = auth_->Store();
  return store ? store->ID : std::string();
}

std::string SearchService::StoreCurrency() const {
  auto store = auth_->Store();
  return store ? store->Currency : std::string();
}

SearchResult SearchService::FromCatalog(const CheckoutProduct& product) const {
  return FromCatalogRow(product, StoreCurrency());
}

std::vector<SearchResult> SearchService::fromCatalog(std::vector<CheckoutProduct> products) const {
  const std::string currency = StoreCurrency();
  std::vector<SearchResult> results;
  results.reserve(products.size());
  for (CheckoutProduct& product : products) results.push_back(FromCatalogRow(std::move(product), currency));
  return results;
}

Result<std::vector<SearchResult>> SearchService::SearchBackend(const Context& ctx, const std::string& store_id,
                                                               std::string_view query) {
  std::vector<SearchResult> results;
  // Both values are escaped for their place in the URL: "rice & beans" is sent as rice+%26+beans,
  // as a bare & would start another parameter. One page of 20 is requested and no further page
  // follows.
  Status got = client_->Get(
      ctx,
      fmt::format("/v1/api/inventory/store/{}/?query={}&page_size=20", urlx::PathSegmentEscape(store_id),
                  urlx::QueryEscape(query)),
      [&](const jsonx::Value& reply) -> Status {
        jsonx::ObjectReader page(reply);
        // An item that FromBackend cannot read is logged and left out, and the others still reach
        // `results`.
        jsonx::ReadRecordsMember(page, "results", results, {logger_, "product search results"},
                                 catalog_json::ReadRecordWith(FromBackend));
        return page.Outcome();
      });
  if (!got) return Fail(got.error());
  return results;
}

Result<std::vector<SearchResult>> SearchService::Search(const Context& ctx, std::string_view query) {
  const std::string_view trimmed = TrimSpace(query);
  // Blank input is an empty success, so clearing the search box needs neither a store nor a
  // request.
  if (trimmed.empty()) return std::vector<SearchResult>();
  auto local = catalog_->Search(ctx, trimmed, 20);
  if (!local) {
    // A failed local search is logged and then handled like one without hits, so the backend can
    // still answer.
    logger_.Warn("local checkout product search failed, trying API", {{"error", local.error().Message()}});
  } else if (!local->empty()) {
    return fromCatalog(std::move(*local));
  }
  // Checked this late so that local hits are returned even with no store selected.
  const std::string store_id = SelectedStoreID();
  if (store_id.empty()) return Fail("no store selected");
  auto remote = SearchBackend(ctx, store_id, trimmed);
  if (!remote) return FailWrap(remote.error(), "api search");
  // Holds the backend to the limit of the local search, should it send more than the page size
  // asked for. Cutting first also spares the enrichment the rows that are dropped.
  if (remote->size() > 20) remote->resize(20);
  catalog_->enrichRestrictions(ctx, *remote);
  return remote;
}

Result<std::vector<SearchResult>> SearchService::Browse(const Context& ctx, std::string_view query,
                                                        std::string_view category_id) {
  auto local = catalog_->Browse(ctx, query, category_id, 500);
  // Unlike Search, a failure here is returned to the caller, with no try at the backend.
  if (!local) return FailWrap(local.error(), "browse local checkout catalog");
  return fromCatalog(std::move(*local));
}

Result<std::optional<SearchResult>> SearchService::LookupBarcode(const Context& ctx, std::string_view code) {
  const std::string_view trimmed = TrimSpace(code);
  if (trimmed.empty()) return std::optional<SearchResult>();
  // A failed local read counts as a miss here, and the lookup goes on to the backend.
  if (auto local = catalog_->LookupBarcode(ctx, trimmed); local && *local) {
    return std::optional<SearchResult>(FromCatalog(**local));
  }
  const std::string store_id = SelectedStoreID();
  if (store_id.empty()) return Fail("no store selected");
  auto remote = SearchBackend(ctx, store_id, trimmed);
  if (!remote) return FailWrap(remote.error(), "barcode lookup");
  std::vector<SearchResult> matches;
  for (auto& result : *remote) {
    // The backend searches by text and may return near matches: for "123" an item with barcode
    // "1234" is dropped. The comparison uses the trimmed code, so " 123 " still finds "123".
    if (result.Barcode == trimmed) matches.push_back(std::move(result));
  }
  // Not found is a success without a value, which keeps it apart from a failed lookup.
  if (matches.empty()) return std::optional<SearchResult>();
  // Adds age limits and content classes held locally, which the backend's item may lack. If
  // several items share the code, the first in the backend's order is returned.
  catalog_->enrichRestrictions(ctx, matches);
  return std::optional<SearchResult>(std::move(matches.front()));
}

Result<std::vector<SearchResult>> SearchService::SearchByCategory(const Context& ctx, std::string_view category_id) {
  return Browse(ctx, "", category_id);
}

Result<std::vector<CheckoutCategory>> SearchService::FetchCategories(const Context& ctx) {
  auto categories = catalog_->Categories(ctx);
  if (!categories) return FailWrap(categories.error(), "load cached categories");
  return categories;
}

Result<std::vector<ProductOptionGroup>> SearchService::ProductOptions(const Context& ctx,
                                                                      std::string_view product_id) {
  return catalog_->Options(ctx, product_id);
}

Status SearchService::SyncProducts(const Context& ctx) { return catalog_->Sync(ctx); }

std::int64_t SearchService::ProductCount(const Context& ctx) { return catalog_->Count(ctx); }

std::string StockDisplay(const SearchResult& result) {
  // Comes before the stock checks, so an on-demand product with no stock still reads "On demand".
  if (result.OnDemand) return "On demand";
  if (result.StockStatus == StockStatus::kOutOfStock) return "Out of stock";
  const std::string_view stock = TrimSpace(result.AvailableStock);
  // Empty text has to be skipped, since ParseAmount would read it as zero and a result without a
  // stock figure would show as out of stock.
  if (!stock.empty()) {
    if (auto amount = ParseAmount(stock)) {
      if (amount->Sign() <= 0) return "Out of stock";
      // Formatted for reading: 2.500 shows as 2.5 and 12000 as 12,000.
      const std::string quantity = FormatQuantity(*amount);
      if (result.StockStatus == StockStatus::kLowStock) return fmt::format("Low stock · {} left", quantity);
      return quantity + " in stock";
    }
  }
  // Reached when there is no readable amount, so the line rests on the status alone.
  return result.StockStatus == StockStatus::kLowStock ? "Low stock" : "In stock";
}

}  // namespace qb::checkout
