#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/modules/checkout/orders/payment_state.h"
#include "internal/modules/checkout/orders/place_order_payload.h"
#include "internal/modules/checkout/cart/placement_journal.h"
#include "internal/modules/checkout/reference/sign_in.h"
#include "internal/modules/checkout/reference/store_configs.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/endpoints/tax_ruleset_wire.h"
#include "internal/modules/offline_orders/repo.h"

namespace qb::checkout {

// "cart is empty".
extern const Error ErrCartEmpty;
// "offline capture unavailable": the sale could not reach the backend and
// there is no queue to keep it in.
extern const Error ErrOfflineCaptureUnavailable;
// "stored sale is damaged": a captured sale whose body cannot be sent.
extern const Error ErrStoredSaleDamaged;

// How the re-post of a captured sale went.
enum class OfflineSyncOutcome : int {
  kPlaced = 0,   // the backend took it
  kRetry = 1,    // failed without a reply from the backend: try again later
  kRefused = 2,  // the backend answered with an error
  kDamaged = 3,  // not sent: the stored body is not an object with the row's key
};

// How settling a sale that a restart found unsettled went.
enum class SettleOutcome : int {
  kPlaced = 0,     // the backend holds its order (placed before or now)
  kCaptured = 1,   // the offline queue holds it
  kRefused = 2,    // the backend refused it: no order was made
  kUnsettled = 3,  // still not known: try again later
};

struct SettledSale {
  SettleOutcome Outcome = SettleOutcome::kUnsettled;
  std::optional<OrderResult> Order;  // with kPlaced and kCaptured
  std::optional<Error> Failure;      // with kRefused and kUnsettled
};

struct OfflineSyncResult {
  OfflineSyncOutcome Outcome = OfflineSyncOutcome::kRetry;
  std::optional<OrderResult> Order;  // with kPlaced
  std::optional<Error> Failure;      // with kRetry and kRefused
};

struct OrderServiceDeps {
  std::shared_ptr<checkout::SignIn> SignIn;
  std::shared_ptr<events::Bus> Bus;  // may be absent
  logging::Logger Logger = logging::Default();
  // The cloud link's judge of the backend; without it (or without a queue)
  // no sale is judged offline.
  std::shared_ptr<connect::Reachability> Reachability;
  StoreTaxRules TaxRules;                        // may be empty: no sale is taxed
  std::shared_ptr<offline_orders::Repo> Queue;   // may be absent: captures then fail
  std::shared_ptr<clock::Clock> Clock;           // the real clock when absent
  clock::Duration PlaceLimit = std::chrono::seconds(8);  // the resilient placement's wait
  // The register's stored sale, told of every placement; may be absent.
  std::shared_ptr<PlacementJournal> Journal;
  // Draws a capture's local reference; "OFFLINE-" and 4 random hexadecimal
  // digits when empty.
  std::function<std::string()> LocalRefs{};
};

// Turns the cart and its tender into a sale on the backend, under the cart's
// station reference as idempotency key. Its resilient placement never loses
// a sale to an unreachable backend: the exact body is captured in the offline
// queue and the caller gets a result marked offline. It keeps no state
// between calls; every call is safe from any task and blocks on the backend,
// so screens call it from background tasks.
class OrderService {
 public:
  explicit OrderService(OrderServiceDeps deps);

  // What the customer owes for a sale at the store under that store's tax
  // ruleset: the figure the tender of a placement must cover exactly, and
  // the total a capture records. ErrNoStoreConfig when the till holds no
  // configuration for that store.
  Result<CartPayable> Payable(std::string_view store_id, const CartSnapshot& sale) const;

  // Places the sale, or captures it offline when the backend is known to be
  // down or the request (at most PlaceLimit) fails without any reply. The
  // result's Offline says which. A reply of 400 or above is never captured:
  // validation messages come back as an OrderError, other refusals as
  // "place order: <cause>". A tender that does not pay the sale's Payable
  // exactly, or a sale for a store whose configuration the till does not
  // hold, is refused before anything is sent. The journal keeps the sale
  // before it is sent (failing with "keep sale: <cause>") and hears how it
  // ended, when that is known.
  [[nodiscard]] Result<OrderResult> PlaceOrderResilient(const Context& ctx, Cart& cart, const PaymentState& payment,
                                                        std::string_view channel_id);
  // Ends a sale sent before a restart whose end was never heard: the offline
  // queue's capture of its key when there is one; else the same body posted
  // again under the same key (the backend answers a placed key with its
  // order), captured as a placement would be when the backend is out of
  // reach. Without a staff session it stays unsettled. The journal hears
  // the end.
  [[nodiscard]] SettledSale Settle(const Context& ctx, const SentSale& sent);
  // The same placement with no limit of its own and no capture.
  [[nodiscard]] Result<OrderResult> PlaceOrder(const Context& ctx, Cart& cart, const PaymentState& payment,
                                               std::string_view channel_id);
  // Sends the cart as a draft order: no tender, no capture, no events.
  [[nodiscard]] Result<OrderResult> SaveOrder(const Context& ctx, Cart& cart, std::string_view channel_id);
  // Posts a captured sale's stored body again to its own store, adding
  // "placed_via" when the body is an object without it. A body that is not
  // a JSON object carrying the row's idempotency key is never sent
  // (kDamaged, ErrStoredSaleDamaged).
  [[nodiscard]] OfflineSyncResult SyncOfflineOrder(const Context& ctx, const offline_orders::OfflineOrder& order);
  // One page (from 1) of 20 orders and the number of all matching; an empty
  // status lists every status.
  [[nodiscard]] Result<std::pair<std::vector<OrderSummary>, std::int64_t>> ListOrders(const Context& ctx,
                                                                                      std::int64_t page,
                                                                                      std::string_view status);
  [[nodiscard]] Result<OrderDetail> GetOrder(const Context& ctx, std::string_view order_id);

  // Whether a sale would be captured without trying the backend: there is a
  // queue and a judge, and the judge saw the backend unreachable within its
  // window.
  bool isOffline() const;
  // Whether a staff member's credentials are there to send a sale with.
  bool hasStaffSession() const;

 private:
  struct Sale;

  Result<Sale> prepare(Cart& cart, const PaymentState* payment, std::string_view channel_id) const;
  // "payment not complete: <remaining> remaining" unless the tender pays the
  // sale's payable exactly, whatever total the payment state was built on.
  static Status tenderCovers(const Sale& sale, const PaymentState& payment);
  // Posts the body to the store's orders `action`; a reply that cannot be
  // read is a failure too.
  Result<OrderResult> post(const Context& ctx, std::string_view store_id, std::string_view action,
                           const std::string& body);
  // Posts the sale's body within PlaceLimit.
  Result<OrderResult> postLimited(const Context& ctx, const Sale& sale);
  // Queues the sale's body marked for reconciliation.
  Result<OrderResult> captureOffline(const Context& ctx, const Sale& sale);
  void publishPlacement(const Context& ctx, const OrderResult& result, const Sale& sale);
  Result<OrderResult> placedOnline(const Context& ctx, const Result<OrderResult>& placed, const Sale& sale,
                                   bool with_total);
  Status keep(const Context& ctx, const Sale& sale);
  // Tells the journal how the placement ended.
  void ended(const Context& ctx, const Sale& sale, PlacementEnd end, std::string_view order_name);
  // A reply of the backend to the sale's placement: taken when it placed
  // the sale, refused when it answered with an error.
  Result<OrderResult> answered(const Context& ctx, const Sale& sale, const Result<OrderResult>& placed,
                               bool with_total);
  // An offline capture's outcome: taken when the queue holds the sale; a
  // failed capture leaves it unsettled.
  Result<OrderResult> captured(const Context& ctx, const Sale& sale, Result<OrderResult> outcome);

  OrderServiceDeps deps_;
};

}  // namespace qb::checkout
