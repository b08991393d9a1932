#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/catalog/catalog_records.h"
#include "internal/modules/checkout/catalog/checkout_product_store.h"
#include "internal/modules/checkout/cart/search_result.h"

namespace qb::auth {
class AuthState;
}
namespace qb::connect {
class APIClient;
}

namespace qb::checkout {

// The product records the register lists and adds to the cart: typing and
// category tabs read only the local catalogue; a scan or a text search reads
// it first and asks the backend's inventory search only on a miss.
class SearchService {
 public:
  SearchService(std::shared_ptr<CheckoutProductStore> catalog, std::shared_ptr<auth::AuthState> auth,
                std::shared_ptr<connect::APIClient> client, logging::Logger logger);

  [[nodiscard]] Result<std::vector<SearchResult>> Search(const Context& ctx, std::string_view query);
  [[nodiscard]] Result<std::vector<SearchResult>> Browse(const Context& ctx, std::string_view query,
                                                         std::string_view category_id);
  // Nothing when neither the catalogue nor the backend has exactly this code.
  [[nodiscard]] Result<std::optional<SearchResult>> LookupBarcode(const Context& ctx, std::string_view code);
  [[nodiscard]] Result<std::vector<SearchResult>> SearchByCategory(const Context& ctx, std::string_view category_id);
  [[nodiscard]] Result<std::vector<CheckoutCategory>> FetchCategories(const Context& ctx);
  [[nodiscard]] Result<std::vector<ProductOptionGroup>> ProductOptions(const Context& ctx,
                                                                       std::string_view product_id);
  [[nodiscard]] Status SyncProducts(const Context& ctx);
  std::int64_t ProductCount(const Context& ctx);

  // A catalogue row as a search result; the store's currency when it has none.
  SearchResult FromCatalog(const CheckoutProduct& product) const;

 private:
  Result<std::vector<SearchResult>> SearchBackend(const Context& ctx, const std::string& store_id,
                                                  std::string_view query);
  std::string SelectedStoreID() const;
  std::string StoreCurrency() const;
  // Catalogue rows as search results, the store's currency read once.
  std::vector<SearchResult> fromCatalog(std::vector<CheckoutProduct> products) const;

  std::shared_ptr<CheckoutProductStore> catalog_;
  std::shared_ptr<auth::AuthState> auth_;
  std::shared_ptr<connect::APIClient> client_;
  logging::Logger logger_;
};

// The stock line of a product card.
std::string StockDisplay(const SearchResult& result);

}  // namespace qb::checkout
