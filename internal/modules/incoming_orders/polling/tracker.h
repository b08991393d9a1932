#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "internal/base/context.h"
#include "internal/clock/clock.h"
#include "internal/clock/wakeup.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/incoming_orders/alerts/alerter.h"
#include "internal/modules/incoming_orders/model/entry.h"
#include "internal/modules/incoming_orders/service/entry_lister.h"

namespace qb::incoming_orders {

// The store's orders that need action at this till, refreshed from the
// backend every 45 s and on request, fed with pushed orders, and kept
// unresolved first, then oldest first. It alone decides which orders are new:
// each is announced once on "incoming_orders.new_orders" (orders already
// waiting at the first refresh after start are not), and the size of the set
// goes out on "incoming_orders.actionable_changed". Publishing happens
// outside its lock.
class Tracker final : public actionableOrders {
 public:
  // `service` and the clock must outlive the tracker; `bus` may be absent.
  Tracker(entryLister* service, storeIDFunc storeID, std::shared_ptr<events::Bus> bus, logging::Logger logger,
          clock::Clock& clock);

  // Refreshes at once, then at every 45-second tick and every request, until
  // the context ends. Requests do not move the ticks.
  void Run(const Context& ctx);
  // Never blocks; a request already pending absorbs this one.
  void TriggerRefresh() { refreshC_.Offer(); }
  // Lists the unresolved orders and those awaiting acknowledgement (within
  // 20 s) and takes them as the new set.
  void Refresh(const Context& ctx);
  // A pushed order: kept (and announced when new) while it needs action,
  // otherwise dropped.
  void Upsert(const IncomingOrderEntry& entry);
  // Staff acted on the order; a refresh is requested, and an order the
  // backend still lists comes back without a second announcement.
  void Remove(std::string_view entryID);

  std::vector<IncomingOrderEntry> Entries() const override;
  std::int64_t Count() const;

 private:
  // Takes the set; returns what to announce (nothing at priming).
  std::vector<IncomingOrderEntry> setEntries(std::vector<IncomingOrderEntry> entries);
  std::vector<IncomingOrderEntry> takeUnalertedLocked(const std::vector<IncomingOrderEntry>& list);
  void markAlertedLocked(const std::string& id);
  void removeLocked(std::string_view id);
  void sortLocked();
  void publishChanged(const Context& ctx);
  void publishNewOrders(const Context& ctx, const std::vector<IncomingOrderEntry>& entries);
  void debug(std::string_view message, const Error& error) const;

  entryLister* service_;
  storeIDFunc storeID_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  clock::Clock& clock_;
  clock::Wakeup refreshC_;

  mutable std::shared_mutex mu_;  // guards the four fields below
  std::vector<IncomingOrderEntry> entries_;
  std::unordered_set<std::string> alerted_;
  std::deque<std::string> alertOrder_;  // alerted_ in the order added, at most 1000
  bool primed_ = false;
};

}  // namespace qb::incoming_orders
