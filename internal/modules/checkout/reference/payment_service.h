#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/reference/payment_method.h"
#include "internal/modules/checkout/reference/reference_cache.h"
#include "internal/modules/checkout/reference/sign_in.h"
#include "internal/store/store.h"

namespace qb::checkout {

// The selected store's active payment methods, fetched once per store and
// mirrored into "payment_methods_cache" so that a till without a connection
// can still close a sale.
class PaymentService {
 public:
  // `db` may be null: then nothing is mirrored or read back.
  PaymentService(std::shared_ptr<SignIn> sign_in, std::shared_ptr<store::Store> db, logging::Logger logger);

  [[nodiscard]] Result<std::vector<PaymentMethod>> FetchMethods(const Context& ctx);
  // What is held in memory, without fetching.
  std::vector<PaymentMethod> CachedMethods() const { return methods_.Copy(); }
  // Fills memory from the cache table for the selected store.
  void Hydrate(const Context& ctx);
  void ClearCache() { methods_.Clear(); }

 private:
  Result<std::vector<PaymentMethod>> fetchActive(const Context& ctx, const std::string& store_id);
  void persist(const Context& ctx, const std::string& store_id, const std::vector<PaymentMethod>& methods);
  std::vector<PaymentMethod> load(const Context& ctx, const std::string& store_id);

  std::shared_ptr<SignIn> signIn_;
  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;
  StoreList<PaymentMethod> methods_;
};

}  // namespace qb::checkout
