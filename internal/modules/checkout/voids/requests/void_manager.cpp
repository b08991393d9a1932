/*
 * Brings the stored voids back into memory at start, runs the background loop that follows them,
 * and turns bus events into record updates or requests for a pass. Start restores first, so that
 * the handlers and the loop find the records in place, then subscribes and starts the thread.
 * Handlers either apply a pushed void or set flags and kick, and the loop does the sync passes.
 * Records and the tables beside them change under mu_, while saving and slip retries wait until it
 * is released.
 */
#include "internal/modules/checkout/voids/requests/void_manager.h"

#include <utility>

#include "internal/modules/checkout/voids/requests/void_topics.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/offline_orders/topics.h"

namespace qb::checkout {
namespace {

using namespace std::chrono_literals;

// With no kick at all, the loop still makes a pass this often.
constexpr clock::Duration kSyncPeriod = 30s;

// A failed offline void that did get a backend id is left as it is, because the backend knows of
// it. Without an id there is nothing on the other side to follow, so it has to be sent again.
bool refusedOfflineVoid(const VoidRecord& record) {
  return record.Kind == kVoidKindOrder && record.Offline && record.VoidID.empty() && record.Status == kVoidFailed;
}

}  // namespace

VoidManager::VoidManager(VoidDeps deps, voidRepo repo, std::shared_ptr<events::Bus> bus, logging::Logger logger,
                         std::shared_ptr<clock::Clock> clock)
    : deps_(std::move(deps)),
      repo_(std::move(repo)),
      bus_(std::move(bus)),
      logger_(std::move(logger)),
      now_(std::move(clock)) {}

VoidManager::~VoidManager() { Stop(); }

Status VoidManager::Restore(const Context& ctx) {
  Result<std::vector<VoidRecord>> loaded = repo_.loadAll(ctx, now_->Now());
  if (!loaded) return Fail(loaded.error());
  std::vector<VoidRecord> requeued;
  std::vector<voidFold> folds;
  // Keeps the store's order, which records_ loses by sorting on the id. The choice between two
  // adopted copies depends on it.
  std::vector<std::string> order;
  order.reserve(loaded->size());
  {
    std::lock_guard lock(mu_);
    for (VoidRecord& record : *loaded) {
      if (refusedOfflineVoid(record)) {
        record.Phase = kPhaseQueuedOffline;
        // With the status empty the record no longer matches refusedOfflineVoid, so the next
        // restart does not re-queue it a second time.
        record.Status.clear();
        record.Error = "Quarn refused this void earlier.";
        requeued.push_back(record);
      }
      // The id is noted before the record is moved into the map.
      order.push_back(record.ClientRequestID);
      records_.insert_or_assign(record.ClientRequestID, std::move(record));
    }
    rebuildIndexLocked(order, folds);
    forcePoll_ = true;
  }
  // persist takes persistMu_ and then mu_, so this has to wait until the block above has released
  // mu_.
  for (const VoidRecord& record : requeued) persist(ctx, record);
  if (!requeued.empty()) logger_.Warn("re-queued offline voids Quarn never recorded", {{"count", requeued.size()}});
  for (const voidFold& fold : folds) finishFold(ctx, fold);
  // Counts the rows read, including those just folded away.
  if (!order.empty()) logger_.Info("restored order voids", {{"count", order.size()}});
  return Ok();
}

// Fills byVoid_ in load order and collects a fold for a pair in which at least one record is
// adopted. With "adopted-v1" loaded before "c-own", both for v1, the second step finds the first
// through the index and keeps "c-own". If neither is adopted, both stay and the later one takes
// the index entry.
void VoidManager::rebuildIndexLocked(const std::vector<std::string>& order, std::vector<voidFold>& folds) {
  const auto adopted = [](std::string_view crid) { return crid.starts_with("adopted-"); };
  for (const std::string& crid : order) {
    auto it = records_.find(crid);
    if (it == records_.end() || it->second.VoidID.empty()) continue;  // folded away, or not yet known
    const std::string voidID = it->second.VoidID;
    auto indexed = byVoid_.find(voidID);
    auto other = indexed == byVoid_.end() ? records_.end() : records_.find(indexed->second);
    if (other != records_.end() && other->first != crid && (adopted(crid) || adopted(other->first))) {
      // The till's own record is kept; of two adopted ones, the first.
      const bool keepThis = adopted(other->first) && !adopted(crid);
      VoidRecord& keep = keepThis ? it->second : other->second;
      // The duplicate is copied out, while keep refers into the map, so the merge lands in the
      // live record.
      VoidRecord dup = keepThis ? other->second : it->second;
      folds.push_back(foldLocked(keep, std::move(dup)));
      continue;
    }
    byVoid_[voidID] = crid;
  }
}

void VoidManager::Start(const Context& ctx) {
  if (Status restored = Restore(ctx); !restored) logger_.Warn("restore order voids", {{"error", restored.error()}});
  auto [loopCtx, cancel] = WithCancel(ctx);
  {
    std::lock_guard life(lifeMu_);
    cancel_ = std::move(cancel);
    // Opened before the first subscription, so an event that arrives at once is not met by a
    // closed gate.
    gate_.Open();
    // Without a bus the loop lives on kicks and the timer alone.
    if (bus_) {
      const auto subscribe = [&](std::string topic, events::Handler handler) {
        unsubs_.push_back(bus_->Subscribe(std::move(topic), gate_.Guard(std::move(handler))));
      };
      subscribe(connect::kVoidUpdated.Key(),
                [this](const Context&, const events::Event& event) { return onVoidUpdated(event); });
      subscribe(connect::kConnectionChanged.Key(),
                [this](const Context&, const events::Event& event) { return onReconnect(event, "connected"); });
      subscribe(connect::kReachabilityChangedTopic,
                [this](const Context&, const events::Event& event) { return onReconnect(event, "reachable"); });
      // A sale synced or captured offline: a void waiting for it may go out.
      subscribe(offline_orders::kChanged.Key(), [this](const Context&, const events::Event&) {
        Kick();
        return Ok();
      });
    }
    loop_ = std::thread([this, loopCtx = std::move(loopCtx)] { run(loopCtx); });
  }
  Kick();
}

// The handles are moved out under lifeMu_ and waited on without it, so a second call, such as the
// destructor's, finds no thread to join. Cancelling has to come before the join, or the loop would
// go on waiting for its next tick.
void VoidManager::Stop() {
  std::vector<events::UnsubscribeFunc> unsubs;
  CancelFunc cancel;
  std::thread loop;
  {
    std::lock_guard life(lifeMu_);
    unsubs.swap(unsubs_);
    cancel = std::move(cancel_);
    loop = std::move(loop_);
  }
  for (const events::UnsubscribeFunc& unsubscribe : unsubs) unsubscribe();
  gate_.Close();  // waits for a handler that is running
  if (cancel) cancel();
  if (loop.joinable()) loop.join();
}

void VoidManager::Kick() { kick_.Offer(); }

void VoidManager::run(const Context& ctx) {
  // Slips still owed from before a restart are tried first, without waiting for a pass.
  retrySlips(ctx);
  clock::SteadyTime next = now_->SteadyNow() + kSyncPeriod;
  while (kick_.WaitTick(ctx, *now_, next, kSyncPeriod)) SyncOnce(ctx);
}

// Takes a decoded void or its raw JSON and ignores other payloads. A parse error is only logged,
// so the bus gets Ok in each case.
Status VoidManager::onVoidUpdated(const events::Event& event) {
  if (const VoidWire* wire = event.As<VoidWire>()) {
    ApplyWire(*wire, false);
  } else if (const std::string* raw = event.As<std::string>()) {
    Result<VoidWire> parsed = parseVoidEnvelope(*raw);
    if (!parsed) {
      logger_.Warn("parse void.updated", {{"error", parsed.error()}});
      return Ok();
    }
    ApplyWire(*parsed, false);
  }
  return Ok();
}

Status VoidManager::onReconnect(const events::Event& event, std::string_view awaited) {
  const std::string* state = event.As<std::string>();
  if (state == nullptr || *state != awaited) return Ok();
  {
    // Set before the kick, so that the pass it wakes already polls and starts with fresh streaks.
    std::lock_guard lock(mu_);
    forcePoll_ = true;
    retryStreak_.clear();
    goneStreak_.clear();
  }
  Kick();
  return Ok();
}

void VoidManager::publishChanged(const Context& ctx) {
  if (bus_) (void)events::Publish(*bus_, ctx, kVoidsChanged);
}

// Reading the live record while persistMu_ is held keeps an older copy from being written last: of
// two savers, the later one reads the newer state. A failed save is only logged, leaving memory
// ahead of the store. Callers must not hold mu_.
void VoidManager::persist(const Context& ctx, const VoidRecord& record) {
  std::lock_guard order(persistMu_);
  std::optional<VoidRecord> live;
  {
    std::lock_guard lock(mu_);
    if (auto it = records_.find(record.ClientRequestID); it != records_.end()) live = it->second;
  }
  if (Status saved = repo_.save(ctx, live ? *live : record); !saved) {
    logger_.Warn("persist void", {{"client_request_id", record.ClientRequestID}, {"error", saved.error()}});
  }
}

void VoidManager::trackVoid(const VoidRecord& record) {
  if (!deps_.AnalyticsRoot) return;
  const analytics::Attribution& actor = record.Target.AnalyticsActor;
  // Nothing is tracked when the void belongs to another store than the staff member it would be
  // credited to.
  if (record.StoreID != actor.StoreID) return;
  // The client request id serves as the once-only key, and a sale without a backend id is reported
  // under its offline key.
  deps_.AnalyticsRoot().TrackAttributedOnce(
      actor, "order_voided", record.ClientRequestID,
      {{"store_id", record.StoreID}, {"order_id", record.OrderID.empty() ? record.OfflineKey : record.OrderID}});
}

std::string VoidManager::deviceID() const { return deps_.DeviceID ? deps_.DeviceID() : std::string(); }

std::string VoidManager::storeID() const { return deps_.StoreID ? deps_.StoreID() : std::string(); }

}  // namespace qb::checkout
