#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/decimal/decimal.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/reference/sign_in.h"
#include "internal/store/store.h"

namespace qb::checkout {

// One customer of the store's checkout list.
struct CustomerResult {
  std::string ID;
  std::string Name;
  std::string Phone;
  decimal::Decimal StoreCredit;

  // "Name | Phone", or the name alone without a phone.
  std::string DisplayLabel() const;

  bool operator==(const CustomerResult&) const = default;
};

// The store's customers for attaching one to a sale: loaded whole once,
// mirrored into "customers_cache" for a till without a connection, and
// searched locally as staff type. The list belongs to one store: while
// another store is selected it counts as not loaded.
class CustomerService {
 public:
  static constexpr std::size_t kMaxMatches = 10;

  // `db` may be null: then nothing is mirrored or read back.
  CustomerService(std::shared_ptr<SignIn> sign_in, std::shared_ptr<store::Store> db, logging::Logger logger);

  [[nodiscard]] Status LoadCustomers(const Context& ctx);
  // Fills memory from the cache table for the selected store.
  void Hydrate(const Context& ctx);
  // At most kMaxMatches customers whose name or phone holds the query, in
  // list order; loads the list first (or falls back to the cache) when it is
  // not loaded for the selected store.
  [[nodiscard]] Result<std::vector<CustomerResult>> Search(const Context& ctx, std::string_view query);
  std::size_t CustomerCount() const;
  [[nodiscard]] Result<CustomerResult> CreateCustomer(const Context& ctx, std::string_view phone,
                                                      std::string_view first_name, std::string_view last_name);
  // Loads the list again at once (after a sale that changed store credit).
  [[nodiscard]] Status Reload(const Context& ctx);

 private:
  // A customer with the forms a search compares, made once at load.
  struct Entry {
    CustomerResult customer;
    std::string lowerName;
    std::string phoneDigits;  // the phone without spaces
  };

  bool loadedFor(const std::string& store_id) const;
  void install(std::string store_id, const std::vector<CustomerResult>& customers);
  std::vector<CustomerResult> filter(const std::string& store_id, std::string_view query) const;
  void persist(const Context& ctx, const std::string& store_id, const std::vector<CustomerResult>& customers);
  std::vector<CustomerResult> load(const Context& ctx, const std::string& store_id);

  std::shared_ptr<SignIn> signIn_;
  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;

  mutable std::shared_mutex mu_;  // guards the three below
  std::vector<Entry> entries_;    // backend order
  std::string storeID_;
  bool loaded_ = false;
  std::mutex loadMu_;  // one search loads at a time
};

}  // namespace qb::checkout
