/*
 * Carries voids from the till to the backend, one pass at a time. SyncOnce prints owed slips,
 * then, if the till is online with an API and a signed-in actor, sends queued records, owed
 * returns and the poll. sendOne claims a record, posts it and turns each kind of failure into a
 * record change: stranded, held, failed, unproven or simply attempted. The records, the two streak
 * maps and the in-flight set are shared under mu_, which is released before anything is saved,
 * published or sent.
 */
#include <algorithm>
#include <functional>
#include <utility>

#include "internal/clock/backoff.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/texts/void_refusal.h"
#include "internal/modules/connect/client/api_error.h"

// One pass of the manager's loop: owed slips, queued voids, owed refund
// confirmations and the open-voids poll; with the record updates a failed
// send makes.
namespace qb::checkout {
namespace {

using namespace std::chrono_literals;

constexpr clock::Backoff kSendBackoff{.Base = 30s, .Cap = 10min};
// Also the time an offline void waits after the till could not prove itself, since both cases
// leave an Error text on the record.
constexpr clock::Duration kRefusedHold = 10min;
// Counts consecutive answers only; another kind of failure in between starts the count again.
constexpr int kNotFoundToStrand = 3;

// 0 before the first failure, then 30 s doubling per failure up to 10 min.
clock::Duration backoff(int streak) { return streak <= 0 ? clock::Duration::zero() : kSendBackoff.After(streak); }

std::string secondsText(clock::Duration delay) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(delay).count()) + "s";
}

// Runs its task on every way out of a scope.
class onExit {
 public:
  // The task runs in the destructor, so whatever it captures by reference must be declared before
  // this object and outlive it.
  explicit onExit(std::function<void()> task) : task_(std::move(task)) {}
  ~onExit() { task_(); }
  onExit(const onExit&) = delete;
  onExit& operator=(const onExit&) = delete;

 private:
  std::function<void()> task_;
};

}  // namespace

// Passes are serialised by syncMu_. Slips come first because they need neither the backend nor a
// signed-in actor; the rest of the pass needs both.
void VoidManager::SyncOnce(const Context& ctx) {
  std::lock_guard pass(syncMu_);
  retrySlips(ctx);
  const VoidActor who = actor();
  if (offline() || !api() || (who.ID.empty() && who.Email.empty())) return;
  sendQueued(ctx);
  sendOwedReturns(ctx);
  poll(ctx);
}

void VoidManager::sendQueued(const Context& ctx) {
  const VoidActor who = actor();
  const VoidTime now = now_->Now();
  // These are copies taken at the start of the pass, oldest first. Only offline voids are held
  // back by time; the other two phases are tried on every pass.
  for (VoidRecord& record : withPhase({kPhaseSending, kPhaseQueuedRequest, kPhaseQueuedOffline})) {
    if (record.Phase == kPhaseQueuedOffline) {
      const clock::Duration since = now - record.UpdatedAt;
      // Measured from UpdatedAt, which every attempt renews: a void refused at 12:00:00 is skipped
      // at 12:09:59 and sent again at 12:10:00.
      if (!record.Error.empty() && since < kRefusedHold) continue;  // refused: held
      // After two failures in a row the wait is 60 s. With no failure on record it is zero, so a
      // newly queued void goes out at once.
      if (since < backoff(streak(record.ClientRequestID))) continue;
    }
    sendOne(ctx, who, std::move(record));
  }
}

// The order of the checks matters. Not-found answers for offline voids are counted first, then
// final refusals are sorted out, then a missing device proof, and what remains is treated as a
// passing failure to retry.
void VoidManager::sendOne(const Context& ctx, const VoidActor& who, VoidRecord record) {
  const std::string crid = record.ClientRequestID;
  // Another caller is already sending this record, so the pass leaves it alone.
  if (!claim(crid)) return;
  const onExit released([&] { release(crid); });
  const bool wasOffline = record.Phase == kPhaseQueuedOffline;
  // A request waits for the one who asked; a void carried out here goes out
  // with whoever is signed in.
  if (!wasOffline && !record.isRequester(who)) return;
  // A sale rung up offline has no backend id until it has synced itself. resolveOfflineSale writes
  // the id into the stored record and not into this copy, so the copy is read again before
  // posting.
  if (record.Kind == kVoidKindOrder && record.OrderID.empty()) {
    if (!resolveOfflineSale(ctx, crid, record.OfflineKey)) return;
    std::optional<VoidRecord> fresh = Record(crid);
    if (!fresh) return;
    record = std::move(*fresh);
  }
  Result<VoidWire> answer =
      record.Kind == kVoidKindTab ? postTabVoid(ctx, record) : postOrderVoid(ctx, record, wasOffline);
  if (answer) {
    resetStreak(crid);
    bindWire(crid, *answer);
    return;
  }
  const Error& failure = answer.error();
  if (wasOffline) {
    const bool gone = strandedVoidError(failure) != nullptr;
    int count = 0;
    {
      // The lock ends with this block because strand takes mu_ again through changeRecord.
      std::lock_guard lock(mu_);
      if (gone) {
        // Answers of 404, 404, 503, 410, 404, 404 count 1, 2, 0, 1, 2, 3, so the void is stranded
        // on the sixth.
        count = ++goneStreak_[crid];
      } else {
        goneStreak_.erase(crid);
      }
    }
    if (count >= kNotFoundToStrand) {
      logger_.Warn("offline void answered not found", {{"order", record.OrderNumber}, {"error", failure}});
      strand(ctx, crid, "Quarn cannot find this sale in the store it was rung up in.");
      return;
    }
  }
  if (const connect::APIError* refused = finalAPIError(failure)) {
    const std::string text = plainRefusal(*refused);
    // An offline void has already taken place at the till, so a refusal keeps it queued. A refused
    // request never took effect and can simply end as failed.
    if (wasOffline) {
      holdRefusedOffline(ctx, crid, text);
    } else {
      failQueued(ctx, crid, text);
    }
    return;
  }
  if (failure.Is(connect::ErrDeviceProofUnavailable)) {
    markUnproven(ctx, crid);
    return;
  }
  // Requests have no backoff, so only offline voids keep a retry streak.
  if (wasOffline) {
    int failures = 0;
    {
      std::lock_guard lock(mu_);
      failures = ++retryStreak_[crid];
    }
    logger_.Warn("offline void not sent; backing off",
                 {{"order", record.OrderNumber}, {"retry_in", secondsText(backoff(failures))}, {"error", failure}});
  }
  // Besides counting, this renews UpdatedAt, from which the next backoff is measured.
  markAttempt(ctx, crid);
}

// Edits one record under mu_, then saves and publishes a copy with the lock released. The change
// runs while mu_ is held, so it must not lock it or call anything that does. Returns nothing, and
// saves nothing, when the record is no longer there.
std::optional<VoidRecord> VoidManager::changeRecord(const Context& ctx, std::string_view client_request_id,
                                                    const std::function<void(VoidRecord&)>& change) {
  VoidRecord changed;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    if (it == records_.end()) return std::nullopt;
    change(it->second);
    it->second.UpdatedAt = now_->Now();
    changed = it->second;
  }
  persist(ctx, changed);
  publishChanged(ctx);
  return changed;
}

void VoidManager::strand(const Context& ctx, std::string_view client_request_id, std::string_view text) {
  auto stranded = changeRecord(ctx, client_request_id, [&](VoidRecord& record) {
    record.Phase = std::string(kPhaseStranded);
    record.Error = std::string(text);
    ++record.Attempts;
    // The streak maps are guarded by mu_, which changeRecord holds while this runs.
    retryStreak_.erase(record.ClientRequestID);
    goneStreak_.erase(record.ClientRequestID);
  });
  if (!stranded) return;
  logger_.Error("offline void cannot be recorded by Quarn; stopped sending",
                {{"order", stranded->OrderNumber}, {"store", stranded->StoreID}, {"error", text}});
}

// The phase stays as it is. The error text together with the renewed UpdatedAt is what makes
// sendQueued hold the record.
void VoidManager::holdRefusedOffline(const Context& ctx, std::string_view client_request_id, std::string_view text) {
  auto held = changeRecord(ctx, client_request_id, [&](VoidRecord& record) {
    record.Error = std::string(text);
    ++record.Attempts;
  });
  if (held) logger_.Error("offline void refused by Quarn; kept queued", {{"order", held->OrderNumber}, {"error", text}});
}

void VoidManager::failQueued(const Context& ctx, std::string_view client_request_id, std::string_view text) {
  auto failed = changeRecord(ctx, client_request_id, [&](VoidRecord& record) {
    // Moves the record out of the phases sendQueued picks up, so it is not sent again.
    record.Phase = std::string(kPhaseSynced);
    record.Status = std::string(kVoidFailed);
    record.Error = std::string(text);
  });
  if (!failed) return;
  logger_.Error("queued void refused by Quarn",
                {{"order", failed->OrderNumber}, {"offline", failed->Offline}, {"error", text}});
}

void VoidManager::markAttempt(const Context& ctx, std::string_view client_request_id) {
  (void)changeRecord(ctx, client_request_id, [](VoidRecord& record) { ++record.Attempts; });
}

// The till holds no usable device credential: staff are told, no attempt is
// counted, and the void waits as long as a refused one does.
void VoidManager::markUnproven(const Context& ctx, std::string_view client_request_id) {
  const std::string text = connect::ErrDeviceProofUnavailable.Message();
  VoidRecord changed;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    if (it == records_.end()) return;
    it->second.UpdatedAt = now_->Now();  // restarts the hold
    // A repeat of the same text only moves the time in memory; it is neither saved nor published.
    if (it->second.Error == text) return;
    it->second.Error = text;
    changed = it->second;
  }
  persist(ctx, changed);
  publishChanged(ctx);
}

// True only once the offline sale has synced and has a backend id, which is then copied into the
// void. In every other case the void stays as it is and waits for a later pass.
bool VoidManager::resolveOfflineSale(const Context& ctx, std::string_view client_request_id,
                                     std::string_view offline_key) {
  if (offline_key.empty() || !deps_.OfflineOrders) return false;
  auto found = deps_.OfflineOrders->GetByIdempotencyKey(ctx, offline_key);
  if (!found || !*found) return false;
  const offline_orders::OfflineOrder& sale = **found;
  if (sale.Status != offline_orders::Status::kSynced || !sale.SyncedOrderID || sale.SyncedOrderID->empty()) {
    return false;
  }
  VoidRecord resolved;
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(client_request_id);
    if (it == records_.end()) return false;
    VoidRecord& record = it->second;
    record.OrderID = record.Target.OrderID = *sale.SyncedOrderID;
    // The local number stays when the backend gave none.
    if (sale.SyncedOrderNumber && !sale.SyncedOrderNumber->empty()) record.OrderNumber = *sale.SyncedOrderNumber;
    record.UpdatedAt = now_->Now();
    resolved = record;
  }
  persist(ctx, resolved);
  return true;
}

bool VoidManager::claim(std::string_view client_request_id) {
  std::lock_guard lock(mu_);
  // False when the id is already in the set, which tells the caller that someone else holds the
  // record.
  return inflight_.emplace(client_request_id).second;
}

void VoidManager::release(std::string_view client_request_id) {
  std::lock_guard lock(mu_);
  if (auto it = inflight_.find(client_request_id); it != inflight_.end()) inflight_.erase(it);
}

int VoidManager::streak(std::string_view client_request_id) const {
  std::lock_guard lock(mu_);
  auto it = retryStreak_.find(client_request_id);
  return it == retryStreak_.end() ? 0 : it->second;
}

void VoidManager::resetStreak(std::string_view client_request_id) {
  std::lock_guard lock(mu_);
  if (auto it = retryStreak_.find(client_request_id); it != retryStreak_.end()) retryStreak_.erase(it);
  if (auto it = goneStreak_.find(client_request_id); it != goneStreak_.end()) goneStreak_.erase(it);
}

std::vector<VoidRecord> VoidManager::withPhase(std::initializer_list<std::string_view> phases) const {
  std::vector<VoidRecord> found;
  {
    std::lock_guard lock(mu_);
    for (const auto& [crid, record] : records_) {
      if (std::find(phases.begin(), phases.end(), record.Phase) != phases.end()) found.push_back(record);
    }
  }
  // The map is ordered by its own key, so the copies are sorted by creation time to send older
  // voids first.
  std::sort(found.begin(), found.end(),
            [](const VoidRecord& a, const VoidRecord& b) { return a.CreatedAt < b.CreatedAt; });
  return found;
}

void VoidManager::drop(const Context& ctx, std::string_view client_request_id) {
  {
    std::lock_guard order(persistMu_);  // no save of the record lands after its removal
    {
      std::lock_guard lock(mu_);
      if (auto it = records_.find(client_request_id); it != records_.end()) {
        // The index entry goes only if it still points at this record; another record may have
        // taken over the void id.
        if (auto indexed = byVoid_.find(it->second.VoidID);
            indexed != byVoid_.end() && indexed->second == client_request_id) {
          byVoid_.erase(indexed);
        }
        records_.erase(it);
      }
    }
    if (Status removed = repo_.remove(ctx, client_request_id); !removed) {
      logger_.Warn("drop refused void", {{"error", removed.error()}});
    }
  }
  publishChanged(ctx);
}

// Each dependency may be unset. That gives no API, an empty actor, or a till that counts as
// online; the first two end a pass after its slips.
std::shared_ptr<VoidAPI> VoidManager::api() const { return deps_.API ? deps_.API() : nullptr; }

VoidActor VoidManager::actor() const { return deps_.Actor ? deps_.Actor() : VoidActor{}; }

bool VoidManager::offline() const { return deps_.Offline && deps_.Offline(); }

}  // namespace qb::checkout
