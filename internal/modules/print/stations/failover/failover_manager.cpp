/*
 * Keeps the station tickets that failed over to this till, from Raise until they are cleared,
 * dismissed or pruned. Raise creates an item, attaches a backend job to one already listed, or
 * drops a repeat; in "auto" mode it goes straight on to PrintHere. items_ keeps the order of
 * arrival, byKey_ finds records by ID, byLocal_ by the running copy's key, and resolved_ remembers
 * settled tickets; mu_ guards all four. Where both locks are needed, commitMu_ is taken first and
 * held through persist and publish, so that these follow the order of the changes. Methods ending
 * in Locked need mu_ held.
 */
#include "internal/modules/print/stations/failover/failover_manager.h"

#include <algorithm>
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/print/stations/topics.h"

namespace qb::print::failover {

FailoverManager::FailoverManager(std::shared_ptr<FailoverSubmitter> spooler, std::shared_ptr<FailoverReporter> reporter,
                                 std::shared_ptr<events::Bus> bus, logging::Logger logger, Clock now)
    : spooler_(std::move(spooler)),
      reporter_(std::move(reporter)),
      bus_(std::move(bus)),
      logger_(std::move(logger)),
      now_(std::move(now)) {}

FailoverManager::~FailoverManager() { Stop(); }

std::shared_ptr<FailoverManager> NewFailoverManager(std::shared_ptr<FailoverSubmitter> spooler,
                                                    std::shared_ptr<FailoverReporter> reporter,
                                                    std::shared_ptr<events::Bus> bus, logging::Logger logger) {
  return std::make_shared<FailoverManager>(std::move(spooler), std::move(reporter), std::move(bus), std::move(logger),
                                           [] { return std::chrono::system_clock::now(); });
}

// The setters take no lock, and Raise and onCloudFailover read the functions without one, so set
// them before Start.
void FailoverManager::SetModeFunc(TextFunc mode) { modeFn_ = std::move(mode); }
void FailoverManager::SetStoreNameFunc(TextFunc store_name) { storeName_ = std::move(store_name); }
void FailoverManager::SetStore(std::shared_ptr<store::Store> db) { db_ = std::move(db); }

// What Raise does once the lock is released.
struct FailoverManager::RaiseStep {
  // Tells Raise which follow-up is due; kCreated alone makes it return true.
  enum class Kind { kNothing, kReportEarlier, kAttached, kCreated } kind = Kind::kNothing;
  Record record;       // the attached or created item
  std::string oldID;   // the attached item's ID before
  std::string action;  // the earlier settlement, for kReportEarlier
};

// Returns true only when a new item was created, even if its automatic print then fails. Job "42"
// gets the ID "job:42"; a request without a job but with the key "T7" gets "local:T7".
bool FailoverManager::Raise(const FailoverRequest& request) {
  const std::string id = request.JobID.empty() ? "local:" + request.IdempotencyKey : "job:" + request.JobID;
  // Asked before the lock: the function belongs to the caller.
  std::string mode = request.Mode;
  if (mode.empty() && modeFn_) mode = modeFn_();
  // An empty or unknown mode becomes "prompt", so nothing prints unasked unless the mode is
  // exactly "auto".
  if (mode != "auto") mode = "prompt";

  std::unique_lock commit(commitMu_);
  RaiseStep step;
  {
    std::lock_guard lock(mu_);
    step = raiseLocked(request, id, mode, now_());
  }

  const FailoverItem& item = step.record.item;
  switch (step.kind) {
    case RaiseStep::Kind::kNothing:
      return false;
    case RaiseStep::Kind::kReportEarlier:
      commit.unlock();
      report(request.JobID, step.action, "");
      return false;
    case RaiseStep::Kind::kAttached:
      // The item was stored under its old ID; without this the stored entry would remain beside
      // the new one.
      deletePersisted(step.oldID);
      persist(step.record);
      publish(item);
      commit.unlock();
      // When it printed it had no job ID, so report sent nothing; the backend is told now. An item
      // in another state is reported when it next settles.
      if (item.State == "printed") report(item.JobID, "printed", "");
      return false;
    case RaiseStep::Kind::kCreated:
      break;
  }
  logger_.Warn("station ticket failed over to this till", {{"job_id", item.JobID},
                                                           {"station", item.StationName},
                                                           {"order", item.OrderNumber},
                                                           {"reason", item.Reason},
                                                           {"mode", item.Mode}});
  persist(step.record);
  publish(item);
  commit.unlock();
  // PrintHere locks commitMu_ itself, so it has to be released by now.
  if (item.Mode == "auto") {
    if (Status printed = PrintHere(item.ID); !printed) {
      logger_.Warn("automatic failover print failed", {{"failover_id", item.ID}, {"error", printed.error()}});
    }
  }
  return true;
}

// Checks run from the most exact match to none: the same ID, a settled ticket with the same key, a
// listed ticket with the same key, and only then a new item.
FailoverManager::RaiseStep FailoverManager::raiseLocked(const FailoverRequest& request, const std::string& id,
                                                        const std::string& mode, Time now) {
  // Pruned first, so that an expired memory does not turn the request away.
  pruneLocked(now);
  RaiseStep step;
  if (byKey_.contains(id) || resolved_.contains(id)) return step;

  const std::string& key = request.IdempotencyKey;
  if (!key.empty()) {
    // The same ticket settled here before, under another ID.
    if (auto earlier = resolved_.find("idem:" + key); earlier != resolved_.end()) {
      const ResolvedEntry entry = earlier->second;
      // Remembered under the new ID too, so a repeat of this request stops at the first check.
      resolved_.insert_or_assign(id, ResolvedEntry{now, entry.state, request.JobID});
      // If "local:T7" was printed and job "42" then arrives with the key "T7", nothing is raised,
      // and "printed" is reported for job 42. An entry that already has a job ID needs no second
      // report.
      if (!request.JobID.empty() && entry.jobID.empty()) {
        step.kind = RaiseStep::Kind::kReportEarlier;
        step.action = entry.state;
      }
      return step;
    }
    // A local failover the backend now orders too: it carries the job from here on.
    auto same = std::ranges::find_if(items_, [&key](const RecordPtr& r) { return r->item.IdempotencyKey == key; });
    if (same != items_.end()) {
      const RecordPtr rec = *same;
      if (request.JobID.empty() || !rec->item.JobID.empty()) return step;
      step.oldID = rec->item.ID;
      // Removed while item.ID is still the old one, because heldLocked looks records up by their
      // current ID. copyKey stays as it is, so a running copy still finds the item.
      byKey_.erase(rec->item.ID);
      rec->item.ID = id;
      rec->item.JobID = request.JobID;
      if (rec->item.HostName.empty()) rec->item.HostName = request.HostName;
      byKey_.insert_or_assign(id, rec);
      if (rec->item.State == "printed") resolved_.insert_or_assign(id, ResolvedEntry{now, "printed", request.JobID});
      step.kind = RaiseStep::Kind::kAttached;
      step.record = *rec;
      return step;
    }
  }

  auto rec = std::make_shared<Record>();
  // Copies just the request part of the item; the mode Raise settled on must be set afterwards, or
  // the request's own would remain.
  static_cast<FailoverRequest&>(rec->item) = request;
  rec->item.Mode = mode;
  rec->item.ID = id;
  rec->item.State = "pending";
  rec->item.CreatedAt = rec->item.UpdatedAt = now;
  items_.push_back(rec);
  byKey_.insert_or_assign(id, rec);
  step.kind = RaiseStep::Kind::kCreated;
  step.record = *rec;
  return step;
}

std::vector<FailoverItem> FailoverManager::Items() {
  const Time now = now_();
  std::lock_guard lock(mu_);
  pruneLocked(now);
  std::vector<FailoverItem> items;
  for (const RecordPtr& rec : items_) {
    // Only hidden here; removal follows the separate limit kSettledInList in pruneLocked.
    if (rec->item.State == "printed" && now - rec->item.UpdatedAt > kPrintedShown) continue;
    items.push_back(rec->item);
  }
  return items;
}

// Failed items count as well, since they can be printed again; those in "printing" do not.
std::size_t FailoverManager::PendingCount() const {
  std::lock_guard lock(mu_);
  return static_cast<std::size_t>(std::ranges::count_if(
      items_, [](const RecordPtr& rec) { return rec->item.State == "pending" || rec->item.State == "failed"; }));
}

// Removes settled or failed items. A failed one leaves no entry in resolved_, so its ticket can be
// raised again.
void FailoverManager::Clear(std::string_view id) {
  std::lock_guard lock(mu_);
  auto it = byKey_.find(id);
  if (it == byKey_.end()) return;
  if (it->second->item.State == "pending" || it->second->item.State == "printing") return;
  removeLocked(it->second);
}

void FailoverManager::pruneLocked(Time now) {
  std::erase_if(resolved_, [now](const auto& entry) { return now - entry.second.at > kResolvedMemory; });
  // Collected first, because removeLocked erases from items_, which must not happen while the loop
  // walks it.
  std::vector<RecordPtr> expired;
  for (const RecordPtr& rec : items_) {
    const bool settled = rec->item.State == "printed" || rec->item.State == "dismissed";
    if (settled && now - rec->item.UpdatedAt > kSettledInList) expired.push_back(rec);
  }
  for (const RecordPtr& rec : expired) removeLocked(rec);
  std::erase_if(byLocal_, [this](const auto& entry) {
    return !heldLocked(entry.second) || entry.second->item.State != "printing";
  });
}

// Compares the pointer as well as the ID: after a removal a new record may carry the same ID, and
// a holder of the old one must not act on it.
bool FailoverManager::heldLocked(const RecordPtr& rec) const {
  auto it = byKey_.find(rec->item.ID);
  return it != byKey_.end() && it->second == rec;
}

// Taken by value because Clear passes the pointer stored in byKey_, which the first erase destroys
// while rec is still needed.
void FailoverManager::removeLocked(RecordPtr rec) {
  if (heldLocked(rec)) byKey_.erase(rec->item.ID);
  dropCopyLocked(rec);
  std::erase(items_, rec);
}

void FailoverManager::dropCopyLocked(const RecordPtr& rec) {
  auto it = byLocal_.find(rec->copyKey);
  // A ticket raised anew starts its copy numbers over and can reuse a key, so the entry goes only
  // if it belongs to this record.
  if (it != byLocal_.end() && it->second == rec) byLocal_.erase(it);
}

// Stored under the ID and under the ticket's key. IDs begin with "job:" or "local:", so the
// "idem:" entries cannot collide with them.
void FailoverManager::rememberLocked(const FailoverItem& item, std::string_view state, Time at) {
  const ResolvedEntry entry{at, std::string(state), item.JobID};
  resolved_.insert_or_assign(item.ID, entry);
  if (!item.IdempotencyKey.empty()) resolved_.insert_or_assign("idem:" + item.IdempotencyKey, entry);
}

void FailoverManager::publish(const FailoverItem& item) const {
  if (!bus_) return;
  // A full bus drops the notice; readers catch up from Items().
  (void)events::Publish(*bus_, Context::Background(), kFailoverChanged, item);
}

void FailoverManager::report(const std::string& jobID, std::string_view action, const std::string& error) const {
  // Without a job ID the failover is purely local, and the backend has no job to match a result
  // to.
  if (!reporter_ || jobID.empty()) return;
  // The backend may be out of reach; a lost report is not sent again.
  if (Status sent = reporter_->SendFailoverResult(Context::Background(), jobID, action, error); !sent) {
    logger_.Warn("report failover result",
                 {{"job_id", jobID}, {"action", std::string(action)}, {"error", sent.error()}});
  }
}

}  // namespace qb::print::failover
