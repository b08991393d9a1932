#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/catalog/catalog_records.h"
#include "internal/modules/checkout/cart/search_result.h"
#include "internal/store/store.h"

namespace qb::auth {
class AuthState;
}
namespace qb::connect {
class APIClient;
}

namespace qb::checkout {

// The till's own copy of the selected store's sale catalogue: brought up to
// date from the backend by Sync, read offline by the register, the search
// and the station routing.
class CheckoutProductStore {
 public:
  CheckoutProductStore(std::shared_ptr<store::Store> db, std::shared_ptr<auth::AuthState> auth,
                       std::shared_ptr<connect::APIClient> client, logging::Logger logger);

  // Fetches products, categories and options of the selected store, each
  // list read item by item, and brings the three tables to them in one
  // transaction that writes only the rows that changed; any failure keeps the
  // previous catalogue. The one writer of those tables.
  [[nodiscard]] Status Sync(const Context& ctx);

  // Name contains `query`, by name; limit 20 when `limit` <= 0.
  [[nodiscard]] Result<std::vector<CheckoutProduct>> Search(const Context& ctx, std::string_view query, int limit);
  // Name contains the trimmed query or the barcode equals it, within the
  // category when one is given; by name; limit 500 when `limit` <= 0.
  [[nodiscard]] Result<std::vector<CheckoutProduct>> Browse(const Context& ctx, std::string_view query,
                                                            std::string_view category_id, int limit);
  // The product with exactly this barcode; nothing when none has it.
  [[nodiscard]] Result<std::optional<CheckoutProduct>> LookupBarcode(const Context& ctx, std::string_view barcode);
  // Limit 50 when `limit` <= 0.
  [[nodiscard]] Result<std::vector<CheckoutProduct>> GetByCategory(const Context& ctx, std::string_view category_id,
                                                                   int limit);
  // Limit 500 when `limit` <= 0.
  [[nodiscard]] Result<std::vector<CheckoutProduct>> GetAll(const Context& ctx, int limit);

  [[nodiscard]] Result<std::vector<CheckoutCategory>> Categories(const Context& ctx);
  // The product's option groups sorted by name; none when it has no options.
  [[nodiscard]] Result<std::vector<ProductOptionGroup>> Options(const Context& ctx, std::string_view product_id);
  // Product ID to station ID, only for the given products that have a station.
  [[nodiscard]] Result<std::map<std::string, std::string>> GetStationMap(const Context& ctx,
                                                                         std::span<const std::string> product_ids);
  // Rows in the catalogue; 0 on any error.
  std::int64_t Count(const Context& ctx);

  // Fills missing age restrictions of backend results from the label
  // catalogue, matched by its numeric or public ID.
  void enrichRestrictions(const Context& ctx, std::vector<SearchResult>& results);

 private:
  // At most `limit` rows.
  Result<std::vector<CheckoutProduct>> QueryProducts(const Context& ctx, std::string_view where_and_order,
                                                     std::span<const store::Value> args, int limit);

  [[nodiscard]] Status syncOnce(const Context& ctx, const std::string& store_id);

  std::shared_ptr<store::Store> db_;
  std::shared_ptr<auth::AuthState> auth_;
  std::shared_ptr<connect::APIClient> client_;
  logging::Logger logger_;
  // Syncs that wrote the catalogue: a sync writes what it compared with the
  // rows it read only when no other has written since (one store object per
  // database).
  std::atomic<std::uint64_t> writes_{0};
};

}  // namespace qb::checkout
