#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/events/bus.h"
#include "internal/events/topic.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/unsettled_placements.h"
#include "internal/modules/checkout/orders/order_service.h"

namespace qb::checkout {

// The settler's notice changed; the register shows it again.
inline constexpr events::Topic<events::NoPayload> kSettleNoticeChanged{"checkout.settle.changed"};

// "Checking the last sale with the server…": a sale is being settled.
inline constexpr std::string_view kSettlingText = "Checking the last sale with the server…";

// What the register says of the sales a restart found sent but unsettled:
// a line each, in the order they were sent.
struct SettleNotice {
  std::vector<std::string> Lines;
  bool Settled = false;  // every sale's end is known
};

// Ends, after a restart, each sale whose body left before the crash and
// whose end was never heard, so that none comes back as an open cart and
// none is paid twice: the order service settles it with the same body under
// the same key. A sale the backend refused puts its lines back into the
// register's empty cart, under a new key. A sale still not settled is tried
// again every kRetryInterval. A sale taken before the crash whose end staff
// may not have seen is told as it ended.
class SaleSettler {
 public:
  static constexpr clock::Duration kRetryInterval = std::chrono::seconds(10);

  // Everything must outlive this; the bus may be absent.
  SaleSettler(OrderService& orders, Cart& register_cart, store::Querier& db, clock::Clock& clock,
              std::shared_ptr<events::Bus> bus, logging::Logger logger);

  // Reads the kept sales; true when there are any, and the notice then says
  // how the taken ones ended and that the others are being checked. A table
  // that cannot be read is logged and counts as none.
  bool Load(const Context& ctx);
  // Settles the loaded sales until each is settled or the context ends.
  void Run(const Context& ctx);

  // The notice; none before Load found a sale, or once dismissed.
  std::optional<SettleNotice> Notice() const;
  // Hides a settled notice, and forgets the taken sales it told of; one
  // still being checked stays.
  void Dismiss(const Context& ctx);

 private:
  struct Pending {
    SentSale sale;
    std::string line;  // kSettlingText until settled
    bool settled = false;
  };

  // One try at the sale; true when it is settled.
  bool settle(const Context& ctx, Pending& pending);
  void changed();

  OrderService& orders_;
  Cart& cart_;
  UnsettledPlacements unsettled_;
  clock::Clock& clock_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;

  mutable std::mutex mu_;
  std::vector<Pending> pending_;  // guarded by mu_
  bool dismissed_ = false;        // guarded by mu_
};

}  // namespace qb::checkout
