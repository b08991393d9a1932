/*
 * Supplies the selected store's active payment methods and keeps them in memory and in a cache
 * table. FetchMethods passes fetch, persist and load steps to FetchThroughCache, which chooses
 * between memory, backend and table. Hydrate fills memory from the table without a request. Both
 * start from the store id of the current sign-in, and without one FetchMethods fails while Hydrate
 * does nothing.
 */
#include "internal/modules/checkout/reference/payment_service.h"

#include <algorithm>
#include <utility>

#include "internal/jsonx/value.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

PaymentService::PaymentService(std::shared_ptr<SignIn> sign_in, std::shared_ptr<store::Store> db,
                               logging::Logger logger)
    : signIn_(std::move(sign_in)), db_(std::move(db)), logger_(std::move(logger)) {}

Result<std::vector<PaymentMethod>> PaymentService::FetchMethods(const Context& ctx) {
  // Taken once, so that the request, the rows and the list in memory all belong to the same store
  // even if the selection changes meanwhile.
  const std::string store_id = signIn_->StoreID();
  if (store_id.empty()) return Fail(ErrNoStoreSelected);
  CachedFetchSteps<PaymentMethod> steps{
      .fetch = [&](const Context& c) { return fetchActive(c, store_id); },
      .persist = [&](const Context& c, const std::vector<PaymentMethod>& methods) { persist(c, store_id, methods); },
      .load = [&](const Context& c) { return load(c, store_id); },
  };
  // When the fetch fails, cached rows are returned and the warning is logged. The caller sees an
  // error only if there are no rows either.
  return FetchThroughCache(ctx, methods_, store_id, steps,
                           {.fallback_warning = "payment methods fetch failed — using cached list",
                            .failure_context = "fetch payment methods"},
                           logger_);
}

void PaymentService::Hydrate(const Context& ctx) {
  const std::string store_id = signIn_->StoreID();
  if (store_id.empty()) return;
  auto cached = load(ctx, store_id);
  // Nothing cached, no database and a failed query all look the same here, and in each case memory
  // is left as it was.
  if (cached.empty()) return;
  logger_.Info("payment methods hydrated from cache", {{"count", cached.size()}});
  methods_.Replace(store_id, std::move(cached));
}

Result<std::vector<PaymentMethod>> PaymentService::fetchActive(const Context& ctx, const std::string& store_id) {
  std::vector<PaymentMethod> methods;
  // Escaping keeps the id within one path segment: "a/b" is sent as "a%2Fb".
  Status got = signIn_->Client().Get(ctx, "/v1/api/payment-methods/store/" + urlx::PathSegmentEscape(store_id) + "/",
                                     [&](const jsonx::Value& reply) -> Status {
                                       auto decoded = PaymentMethodsFromJSON(reply, {logger_, "payment methods"});
                                       // The decoding error leaves by way of Get, so an unreadable
                                       // reply is handled like a failed request and the cached
                                       // methods can stand in.
                                       if (!decoded) return Fail(decoded.error());
                                       methods = std::move(*decoded);
                                       return Ok();
                                     });
  if (!got) return Fail(got.error());
  // Done before anything is stored, so inactive methods reach neither memory nor the table.
  std::erase_if(methods, [](const PaymentMethod& method) { return !method.IsActive; });
  return methods;
}

void PaymentService::persist(const Context& ctx, const std::string& store_id,
                             const std::vector<PaymentMethod>& methods) {
  if (!db_) return;
  // Writes the store's rows anew. A failure is only logged, because the methods just fetched are
  // still good for the caller.
  Status written = ReplaceStoreRows<PaymentMethod>(
      ctx, *db_, "DELETE FROM payment_methods_cache WHERE store_id = ?",
      "INSERT INTO payment_methods_cache (store_id, method_id, name, type_id, type_code, type_name, is_active, "
      "synced_at) VALUES (?, ?, ?, ?, ?, ?, ?, datetime('now'))",
      store_id, methods, [](const PaymentMethod& m) {
        // These six values follow the store id in the column order of the INSERT. The instant
        // confirmation flag and the type's own active flag are not among them.
        return std::vector<store::Value>{m.ID, m.Name, m.Type.ID, m.Type.Code, m.Type.Name, m.IsActive};
      });
  if (!written) logger_.Warn("persist payment methods cache failed", {{"error", written.error()}});
}

std::vector<PaymentMethod> PaymentService::load(const Context& ctx, const std::string& store_id) {
  if (!db_) return {};
  return LoadStoreRows<PaymentMethod>(
      ctx, *db_,
      "SELECT method_id, name, type_id, type_code, type_name, is_active FROM payment_methods_cache "
      "WHERE store_id = ?",
      store_id,
      [](const store::Rows& rows, PaymentMethod& method) -> Status {
        bool active = false;
        // The targets are matched to the selected columns by position, so a change to the SELECT
        // needs the same change here.
        if (auto read = rows.Scan(method.ID, method.Name, method.Type.ID, method.Type.Code, method.Type.Name, active);
            !read) {
          return read;
        }
        // The table holds one flag, the method's own, and it is used for the type as well.
        // IsInstantConfirmation keeps its default of false.
        method.IsActive = method.Type.IsActive = active;
        return Ok();
      },
      {.query_failed = "load cached payment methods failed", .scan_failed = "scan cached payment method failed"},
      logger_);
}

}  // namespace qb::checkout
