/*
 * Holds the current set of orders needing action and decides which of them to announce. A refresh
 * lists two status groups, filters them by the present time, swaps the result in and then
 * publishes, while a pushed entry changes the same set on its own. Both consult alerted_, the
 * memory of announced IDs. Methods ending in Locked expect the caller to hold mu_ exclusively, and
 * publishing has to wait until it is released because Count() takes it again.
 */
#include "internal/modules/incoming_orders/polling/tracker.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_set>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/service/bounded_pass.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;

constexpr auto kRefreshPeriod = 45s;
constexpr std::int64_t kUnresolvedPageSize = 200;
constexpr std::int64_t kAcknowledgePageSize = 50;
constexpr std::size_t kAlertedLimit = 1000;

}  // namespace

Tracker::Tracker(entryLister* service, storeIDFunc storeID, std::shared_ptr<events::Bus> bus, logging::Logger logger,
                 clock::Clock& clock)
    : service_(service), storeID_(std::move(storeID)), bus_(std::move(bus)), logger_(std::move(logger)), clock_(clock) {}

void Tracker::Run(const Context& ctx) {
  Refresh(ctx);
  // Counted from the end of the opening refresh, so a slow first listing shifts the ticks by its
  // own duration.
  clock::SteadyTime next = clock_.SteadyNow() + kRefreshPeriod;
  while (refreshC_.WaitTick(ctx, clock_, next, kRefreshPeriod)) Refresh(ctx);
}

void Tracker::Refresh(const Context& ctx) {
  if (service_ == nullptr || !storeID_) return;
  std::vector<IncomingOrderEntry> kept;
  {
    // The store ID and both listings share this one time limit. The block ends before publishing,
    // which uses the caller's context instead.
    const boundedPass pass(ctx);
    Result<std::string> storeID = storeID_(pass.ctx());
    if (!storeID) return;
    Result<ListResponse> unresolved =
        service_->ListIncomingOrders(pass.ctx(), *storeID, kUnresolvedStatuses, "", 1, kUnresolvedPageSize);
    // The last known set stays in place, since an empty replacement would make waiting orders
    // vanish on a passing failure.
    if (!unresolved) {
      debug("incoming orders tracker refresh failed", unresolved.error());
      return;
    }
    Result<ListResponse> acknowledging =
        service_->ListIncomingOrders(pass.ctx(), *storeID, kAcknowledgeStatuses, "", 1, kAcknowledgePageSize);
    // This failure costs only its own group: the set is still replaced, so orders awaiting
    // acknowledgement drop out until the listing answers again.
    if (!acknowledging) debug("incoming orders acknowledge refresh failed", acknowledging.error());

    const Time now = clock_.Now();
    std::unordered_set<std::string> keptIDs;
    const auto keep = [&](std::vector<IncomingOrderEntry>& listed) {
      for (IncomingOrderEntry& entry : listed) {
        // An entry that needs no action does not hold its ID for a later one.
        if (keptIDs.contains(entry.ID) || !entry.NeedsActionAt(now)) continue;
        keptIDs.insert(entry.ID);
        kept.push_back(std::move(entry));
      }
    };
    // Unresolved orders go first, so their version wins when both listings carry the same ID.
    keep(unresolved->Results);
    if (acknowledging) keep(acknowledging->Results);
  }
  const std::vector<IncomingOrderEntry> announce = setEntries(std::move(kept));
  publishChanged(ctx);
  publishNewOrders(ctx, announce);
}

std::vector<IncomingOrderEntry> Tracker::setEntries(std::vector<IncomingOrderEntry> entries) {
  std::unique_lock lock(mu_);
  entries_ = std::move(entries);
  sortLocked();
  // What already waits at the first refresh is marked as known and not announced. An order pushed
  // earlier was marked by Upsert, and marking it again changes nothing.
  if (!primed_) {
    primed_ = true;
    for (const IncomingOrderEntry& entry : entries_) markAlertedLocked(entry.ID);
    return {};
  }
  return takeUnalertedLocked(entries_);
}

// Marks each ID while the lock is held and before anything is published, so a concurrent refresh
// or push cannot take the same order. publishNewOrders withdraws the marks when publishing fails.
std::vector<IncomingOrderEntry> Tracker::takeUnalertedLocked(const std::vector<IncomingOrderEntry>& list) {
  std::vector<IncomingOrderEntry> taken;
  for (const IncomingOrderEntry& entry : list) {
    if (entry.ID.empty() || alerted_.contains(entry.ID)) continue;
    markAlertedLocked(entry.ID);
    taken.push_back(entry);
  }
  return taken;
}

void Tracker::markAlertedLocked(const std::string& id) {
  // A known ID is not queued again, which keeps alertOrder_ free of duplicates and equal in
  // content to alerted_. Seeing an ID again does not renew its place.
  if (id.empty() || !alerted_.insert(id).second) return;
  alertOrder_.push_back(id);
  while (alertOrder_.size() > kAlertedLimit) {
    alerted_.erase(alertOrder_.front());
    alertOrder_.pop_front();
  }
}

void Tracker::removeLocked(std::string_view id) {
  std::erase_if(entries_, [id](const IncomingOrderEntry& entry) { return entry.ID == id; });
}

void Tracker::sortLocked() {
  // Stable, so entries created at the same time keep the order they came in.
  std::ranges::stable_sort(entries_, [](const IncomingOrderEntry& a, const IncomingOrderEntry& b) {
    if (a.IsUnresolved() != b.IsUnresolved()) return a.IsUnresolved();
    return a.CreatedAt < b.CreatedAt;
  });
}

void Tracker::Upsert(const IncomingOrderEntry& entry) {
  if (entry.ID.empty()) return;
  std::vector<IncomingOrderEntry> announce;
  bool needsAction = false;
  {
    std::unique_lock lock(mu_);
    needsAction = entry.NeedsActionAt(clock_.Now());
    if (needsAction) {
      auto same = std::ranges::find(entries_, entry.ID, &IncomingOrderEntry::ID);
      if (same != entries_.end()) {
        *same = entry;
      } else {
        entries_.push_back(entry);
      }
      sortLocked();
      // primed_ is not consulted, so an order pushed before the first refresh is announced as
      // well.
      announce = takeUnalertedLocked({entry});
    } else {
      removeLocked(entry.ID);
    }
  }
  const Context ctx = Context::Background();
  publishChanged(ctx);
  if (needsAction) publishNewOrders(ctx, announce);
}

void Tracker::Remove(std::string_view entryID) {
  if (entryID.empty()) return;
  {
    std::unique_lock lock(mu_);
    // The ID stays in alerted_, which prevents a second announcement if a refresh brings the order
    // back.
    removeLocked(entryID);
  }
  publishChanged(Context::Background());
  TriggerRefresh();
}

std::vector<IncomingOrderEntry> Tracker::Entries() const {
  std::shared_lock lock(mu_);
  return entries_;
}

std::int64_t Tracker::Count() const {
  std::shared_lock lock(mu_);
  return static_cast<std::int64_t>(entries_.size());
}

void Tracker::publishChanged(const Context& ctx) {
  if (!bus_) return;
  // A full bus drops the notice; readers catch up from Count().
  (void)events::Publish(*bus_, ctx, kActionableChanged, ActionableChangedPayload{.Count = Count()});
}

void Tracker::publishNewOrders(const Context& ctx, const std::vector<IncomingOrderEntry>& entries) {
  if (entries.empty() || !bus_) return;
  // One entry stands for the whole batch. With orders 40 s and 50 s old, the delta is 2 and the
  // entry is the one 40 s old.
  const IncomingOrderEntry* newest = &entries.front();
  for (const IncomingOrderEntry& entry : entries) {
    if (entry.CreatedAt > newest->CreatedAt) newest = &entry;
  }
  Status published = events::Publish(*bus_, ctx, kNewOrders,
                                     NewOrdersPayload{.Delta = static_cast<std::int64_t>(entries.size()),
                                                      .Total = Count(),
                                                      .Channel = newest->Channel,
                                                      .Entry = *newest});
  if (published) return;
  logger_.Error("incoming order alert could not be published",
                {{"delta", entries.size()}, {"entry_id", newest->ID}, {"error", published.error().Message()}});
  // Not announced after all: the next refresh or push announces them again.
  std::unique_lock lock(mu_);
  // The limit may have pushed an ID out since it was marked; alertOrder_ is searched only if
  // alerted_ still had it, and both stay in step.
  for (const IncomingOrderEntry& entry : entries) {
    if (alerted_.erase(entry.ID) > 0) std::erase(alertOrder_, entry.ID);
  }
}

void Tracker::debug(std::string_view message, const Error& error) const {
  logger_.Debug(message, {{"error", error.Message()}});
}

}  // namespace qb::incoming_orders
