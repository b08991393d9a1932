// The manager's subscriptions: failovers the backend orders, and the outcomes
// of the copies printed here.
#include <utility>

#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/cloud/cloud_job_receipt.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/print/stations/failover/failover_manager.h"

namespace qb::print::failover {

// Calls restore() before subscribing, so that no handler of this call runs until it has returned.
// Without a bus nothing is subscribed. The manager must already be owned by a shared_ptr for
// weak_from_this to yield a usable pointer, so this cannot move into the constructor.
void FailoverManager::Start() {
  restore();
  if (!bus_) return;
  const std::weak_ptr<FailoverManager> self = weak_from_this();
  // Handlers hold the manager weakly: one still queued on the bus when the
  // manager goes does nothing.
  const auto handler = [self](auto react) {
    return [self, react](const Context&, const auto& payload) -> Status {
      // The locked pointer keeps the manager alive while react runs. Should it be the last one,
      // the destructor, and with it Stop, runs on this thread.
      if (std::shared_ptr<FailoverManager> manager = self.lock()) react(*manager, payload);
      return Ok();
    };
  };
  events::Bus& bus = *bus_;
  // The subscribed handler keeps state as a view beyond this call, so it must point at a string
  // literal, as it does in the three uses below.
  const auto outcome = [&](const events::Topic<ReceiptJobEvent>& topic, std::string_view state) {
    return events::Subscribe(bus, topic, handler([state](FailoverManager& m, const ReceiptJobEvent& job) {
                               m.onCopyOutcome(state, job);
                             }));
  };
  std::vector<events::UnsubscribeFunc> unsubs;
  unsubs.push_back(events::Subscribe(bus, connect::kJobFailover,
                                     handler([](FailoverManager& m, const CloudFailover& order) {
                                       m.onCloudFailover(order);
                                     })));
  unsubs.push_back(outcome(kReceiptJobPrinted, "printed"));
  // A skipped copy settles its item as printed, so it is not offered for printing again.
  unsubs.push_back(outcome(kReceiptJobSkipped, "printed"));
  unsubs.push_back(outcome(kReceiptJobFailed, "failed"));
  unsubs.push_back(events::Subscribe(bus, kReceiptJobRetrying,
                                     handler([](FailoverManager& m, const ReceiptJobEvent& job) {
                                       m.onCopyRetrying(job);
                                     })));
  std::lock_guard lock(subsMu_);
  for (events::UnsubscribeFunc& unsubscribe : unsubs) unsubs_.push_back(std::move(unsubscribe));
}

// The list is swapped out under the lock and called without it, so no unsubscribe function runs
// with subsMu_ held. A second call, such as the destructor's, finds the list empty.
void FailoverManager::Stop() {
  std::vector<events::UnsubscribeFunc> unsubs;
  {
    std::lock_guard lock(subsMu_);
    unsubs.swap(unsubs_);
  }
  for (const events::UnsubscribeFunc& unsubscribe : unsubs) unsubscribe();
}

void FailoverManager::onCloudFailover(const CloudFailover& order) {
  const CloudJob& job = order.Job;
  FailoverRequest request;
  request.JobID = job.ID;
  request.IdempotencyKey = job.IdempotencyKey;
  request.StationID = job.StationID;
  request.StationName = job.StationName;
  request.OrderNumber = job.OrderNumber;
  request.Reason = order.Reason;
  request.Mode = order.Mode;
  Result<ReceiptPayload> ticket = CloudJobReceipt(job, storeName_ ? storeName_() : std::string());
  if (!ticket) {
    // Still raised: staff learn of the ticket even though it cannot be reprinted.
    logger_.Warn("failover job carries no printable payload", {{"job_id", job.ID}, {"error", ticket.error()}});
  } else {
    request.Payload = std::move(*ticket);
    // The job's own station and order number come first; the ticket only fills the blanks. They
    // are read from request.Payload because the ticket has been moved from.
    if (request.StationName.empty()) request.StationName = request.Payload.StationName;
    if (request.OrderNumber.empty()) request.OrderNumber = request.Payload.OrderReference();
  }
  Raise(request);
}

// Matches an event to its item by the copy's idempotency key; events of other receipt jobs find no
// entry and are dropped.
void FailoverManager::onCopyOutcome(std::string_view outcome, const ReceiptJobEvent& event) {
  std::unique_lock commit(commitMu_);
  Record settled;
  {
    std::lock_guard lock(mu_);
    auto it = byLocal_.find(event.IdempotencyKey);
    if (it == byLocal_.end()) return;
    const RecordPtr rec = it->second;
    // Erased before the state is checked, so a repeated event for the same copy finds nothing.
    byLocal_.erase(it);
    // Settled in the same hold of the lock that found it, so that a re-keyed
    // item is not missed.
    if (!heldLocked(rec) || rec->item.State != "printing") return;
    settled = settleLocked(rec, outcome, event.Error, now_());
  }
  afterSettle(settled, commit);
}

// Leaves the entry in byLocal_, since the copy's final outcome is still to come.
void FailoverManager::onCopyRetrying(const ReceiptJobEvent& event) {
  markPrinterProblem(event.IdempotencyKey, event.Error);
}

}  // namespace qb::print::failover
