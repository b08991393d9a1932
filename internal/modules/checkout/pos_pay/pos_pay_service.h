#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/checkout/pos_pay/pos_pay_records.h"
#include "internal/modules/checkout/pos_pay/pos_pay_settings.h"
#include "internal/modules/checkout/pos_pay/pos_pay_validation.h"
#include "internal/modules/connect/client/api_client.h"

namespace qb::checkout {

class Cart;

// "app payments require an internet connection": the till is judged offline,
// so nothing was sent.
extern const Error ErrPosPayOffline;
// "store changed; reopen checkout": the store ID is not a positive number or
// is no longer the selected store.
extern const Error ErrPosPayStoreChanged;
// "invalid checkout": a mint without key, lines or a known entry mode.
extern const Error ErrInvalidPosPayCheckout;
// "invalid till collection".
extern const Error ErrInvalidTillCollection;

// How the service reaches the backend, in the staff form.
class PosPayAPI {
 public:
  virtual ~PosPayAPI() = default;
  [[nodiscard]] virtual Status Get(const Context& ctx, std::string_view path, const connect::Output& out) = 0;
  [[nodiscard]] virtual Status Post(const Context& ctx, std::string_view path, const connect::Body& body,
                                    const connect::Output& out) = 0;
};

// The backend REST client as the service's API.
std::shared_ptr<PosPayAPI> NewAPIClientPosPayAPI(std::shared_ptr<connect::APIClient> client);

// A session reply that reached the till but failed the checks: its error
// carries it, for callers that want to see what came.
const PosPaySession* RejectedPosPaySession(const Error& error);

// The till's client of app/QR payment sessions: one operation per backend
// action, each bounded by the request limit (kRequestLimit unless the
// constructor is given another), each checking first that the store
// ID is the selected store and the till is online, and checking afterwards
// that the reply belongs to that store and session. It keeps no state; every
// call is safe from any task and blocks on the backend.
//
// Every operation fails with an empty result; a session reply that fails its
// checks comes back as ErrInvalidPosPayResponse carrying the reply
// (RejectedPosPaySession). Request keys make a repeated request the same one
// for the backend, so callers retry with the key they used.
class PosPayService {
 public:
  using AnalyticsFn = std::function<analytics::Facade()>;
  using OfflineFn = std::function<bool()>;
  using StoreIDFn = std::function<std::string()>;

  static constexpr std::chrono::seconds kRequestLimit{15};

  // `analytics` gives the staff session's facade, `offline` whether the till
  // is judged offline, `store_id` the selected store (empty when none); the
  // storefront hosts are the ones a till link may name; `request_limit`
  // bounds each operation (tests shorten it).
  PosPayService(AnalyticsFn analytics, std::shared_ptr<PosPayAPI> api, OfflineFn offline, StoreIDFn store_id,
                StorefrontHosts storefronts, Context::Clock::duration request_limit = kRequestLimit);

  // The selected store's ID; empty when none is selected or there is no
  // store function.
  std::string StoreID() const;

  // Whether app payment is offered for the store; the reply unchecked.
  [[nodiscard]] Result<PosPayCapability> Capability(const Context& ctx, std::string_view store_id) const;
  // Opens a session for the cart (its station reference made here, the
  // order's idempotency key); `entry_mode` is "qr" or "push", the channel
  // "1" when empty.
  [[nodiscard]] Result<PosPaySession> Mint(const Context& ctx, std::string_view store_id, std::string_view request_key,
                                           Cart& cart, std::string_view channel_id,
                                           std::string_view entry_mode) const;
  [[nodiscard]] Result<PosPaySession> Status(const Context& ctx, std::string_view store_id,
                                             std::string_view session_id) const;
  // Tells the backend the QR code is on screen.
  [[nodiscard]] Result<PosPaySession> Shown(const Context& ctx, std::string_view store_id,
                                            std::string_view session_id) const;
  // Shown, and Status when Shown fails.
  [[nodiscard]] Result<PosPaySession> PollShown(const Context& ctx, std::string_view store_id,
                                                std::string_view session_id) const;
  [[nodiscard]] Result<PosPayLookup> Lookup(const Context& ctx, std::string_view store_id,
                                            std::string_view session_id, std::string_view phone) const;
  // Pushes a payment request to the customer's phone.
  [[nodiscard]] Result<PosPaySession> Invite(const Context& ctx, std::string_view store_id,
                                             std::string_view session_id, std::string_view phone) const;
  // Records the remainder taken at the till.
  [[nodiscard]] Result<PosPaySession> Collect(const Context& ctx, std::string_view store_id,
                                              std::string_view session_id, std::string_view request_key,
                                              std::int64_t payment_method_id, std::int64_t amount_minor) const;
  [[nodiscard]] Result<PosPaySession> Cancel(const Context& ctx, std::string_view store_id,
                                             std::string_view session_id, std::string_view reason) const;
  // Confirms that the till handed a refund back; reports each confirmed
  // refund of that payment to analytics once.
  [[nodiscard]] Result<PosPaySession> ConfirmTillRefund(const Context& ctx, std::string_view store_id,
                                                        std::string_view session_id, std::int64_t payment_id) const;

 private:
  // The store's base path, once the store and the connection allow a request.
  Result<std::string> basePath(std::string_view store_id) const;
  bool storeStillSelected(std::string_view store_id) const;
  // GET (no body) or POST the session sub-path and check the reply.
  Result<PosPaySession> sessionRequest(const Context& ctx, std::string_view store_id, std::string_view sub_path,
                                       std::string_view session_id, const connect::Body& body) const;
  void reportTillRefunds(std::string_view store_id, const PosPaySession& session, std::int64_t payment_id) const;

  AnalyticsFn analytics_;
  std::shared_ptr<PosPayAPI> api_;
  OfflineFn offline_;
  StoreIDFn storeID_;
  StorefrontHosts storefronts_;
  Context::Clock::duration requestLimit_;
};

}  // namespace qb::checkout
