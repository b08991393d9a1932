#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/wakeup.h"
#include "internal/events/bus.h"
#include "internal/events/handler_gate.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/voids/requests/void_deps.h"
#include "internal/modules/checkout/voids/requests/void_policy.h"
#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/modules/checkout/voids/records/void_repo.h"
#include "internal/modules/checkout/voids/records/void_time.h"
#include "internal/modules/checkout/voids/records/void_wire.h"
#include "internal/modules/checkout/voids/requests/void_slip.h"

// The till's voids: every record in memory and in the store, the background
// loop that follows them, the bus handlers that hear the backend, and the
// screens' questions.
//
// Locks, always in this order: syncMu_ (one sync pass at a time), persistMu_
// (record saves in order), mu_ (the records and the tables beside them). Only
// in-memory work runs under mu_: no store call, backend call, print or
// publish. Every record handed out is a copy, and copies are deep.
namespace qb::checkout {

struct DraftTab;

// What a void request gives the dialog: the record as it now stands, and
// the error. ErrVoidInProgress comes with the void already open for the sale
// or tab, which the dialog closes on; ErrVoidUnconfirmed with the void sent
// but unanswered, still pending.
struct VoidRequestOutcome {
  VoidRecord Record;
  Status Outcome;
};

// Two records of one backend void merged into one, with the store work still
// to do once mu_ is released.
struct voidFold {
  VoidRecord keep;
  std::string dupCRID;
  std::vector<VoidReturn> carried;  // returns copied from the duplicate
};

// A staff member's shift opening as the policy sees it; the zero time when
// known means no shift is open.
struct shiftOpening {
  VoidTime OpenedAt{};
  bool Known = false;
};

class VoidManager {
 public:
  VoidManager(VoidDeps deps, voidRepo repo, std::shared_ptr<events::Bus> bus, logging::Logger logger,
              std::shared_ptr<clock::Clock> clock);
  ~VoidManager();
  VoidManager(const VoidManager&) = delete;
  VoidManager& operator=(const VoidManager&) = delete;

  // Loads the stored records, re-queues offline voids the backend refused
  // earlier and merges stored duplicates of one backend void.
  [[nodiscard]] Status Restore(const Context& ctx);
  // Restores (a failure is logged), subscribes, starts the loop and kicks it.
  void Start(const Context& ctx);
  // Ends the subscriptions and the loop and waits for both.
  void Stop();
  // Asks the loop for a pass now; a request already waiting absorbs it.
  void Kick();
  // One pass of the loop.
  void SyncOnce(const Context& ctx);

  // The records the screens list: not dismissed, of the selected store or of
  // none, newest first, with Held set on requests waiting for another staff
  // member.
  std::vector<VoidRecord> Records() const;
  std::optional<VoidRecord> Record(std::string_view client_request_id) const;
  // The latest void of a sale, dismissed ones included.
  std::optional<VoidRecord> ForOrder(std::string_view order_id, std::string_view order_number) const;
  bool CanVoid(std::string_view order_id, std::string_view order_number, std::string_view offline_key) const;
  // The newest tab void of the tab that is not dismissed.
  std::optional<VoidRecord> TabVoid(std::string_view tab_id) const;
  bool TabPending(std::string_view tab_id) const;
  bool HasOpen() const;

  // The judgement the void dialog shows.
  VoidPolicyResult EvaluatePolicy(const Context& ctx, const VoidTarget& target);
  // The VOID slip of a record as it would print now.
  print::ReceiptPayload SlipPayload(const VoidRecord& record) const;

  // Merges the backend's word on one void; `listed` only for the entries of
  // the open-voids list.
  void ApplyWire(const VoidWire& wire, bool listed);

  // Staff ask for a void of a placed sale or of an open tab that went to the
  // kitchen. A void already open for it comes back with ErrVoidInProgress,
  // one whose answer never came with ErrVoidUnconfirmed.
  VoidRequestOutcome RequestOrderVoid(const Context& ctx, std::string_view reason_code, std::string_view note,
                                      const VoidTarget& target);
  VoidRequestOutcome RequestTabVoid(const Context& ctx, std::string_view reason_code, std::string_view note,
                                    const DraftTab& tab);

  // The cashier handed back one refund leg.
  [[nodiscard]] Status ConfirmReturned(const Context& ctx, std::string_view client_request_id,
                                       std::string_view payment_id);
  // Clears the notice of a settled void.
  void Dismiss(std::string_view client_request_id);

  // The void engine's own operations.
  VoidPolicyResult evaluate(const Context& ctx, bool offline, const VoidTarget& target);
  shiftOpening shiftOpenedAt(const Context& ctx, const VoidActor& actor);
  // The backend's id of this device; empty when unknown.
  std::string deviceID() const;
  std::string storeID() const;  // empty with no store selected
  // Saves the live record (or the given copy once it is gone), in order.
  void persist(const Context& ctx, const VoidRecord& record);
  void trackVoid(const VoidRecord& record);
  void printSlip(const Context& ctx, std::string_view client_request_id);
  void retrySlips(const Context& ctx);
  static bool wireEqual(const VoidWire& a, const VoidWire& b);

 private:
  // What adopting a void reads outside mu_.
  struct adoptFacts {
    std::string StoreID;
    std::string TabID;  // the parked tab whose kitchen reference the wire names
  };

  // Sending: the first answer, and the pass's queue.
  Result<VoidWire> postOrderVoid(const Context& ctx, const VoidRecord& record, bool offline);
  Result<VoidWire> postTabVoid(const Context& ctx, const VoidRecord& record);
  VoidRequestOutcome afterFirstPost(const Context& ctx, const Result<VoidWire>& answer, const VoidRecord& record);
  // Stores a new record (marked in flight when it is sent at once), unless
  // `open` finds a void already under way, which comes back instead.
  std::optional<VoidRecord> insertNew(const Context& ctx, VoidRecord record, bool send_now,
                                      const std::function<const VoidRecord*()>& open);
  VoidRecord adoptOther(const Context& ctx, const VoidWire& other, const VoidRecord& own);
  void bindWire(std::string_view client_request_id, const VoidWire& wire);
  void sendQueued(const Context& ctx);
  void sendOne(const Context& ctx, const VoidActor& actor, VoidRecord record);
  bool resolveOfflineSale(const Context& ctx, std::string_view client_request_id, std::string_view offline_key);
  void poll(const Context& ctx);

  // The record updates after a failed send; each does nothing once the
  // record is gone.
  void strand(const Context& ctx, std::string_view client_request_id, std::string_view text);
  void holdRefusedOffline(const Context& ctx, std::string_view client_request_id, std::string_view text);
  void failQueued(const Context& ctx, std::string_view client_request_id, std::string_view text);
  void markAttempt(const Context& ctx, std::string_view client_request_id);
  void markUnproven(const Context& ctx, std::string_view client_request_id);
  // Changes the record under the lock (UpdatedAt now), then saves and
  // announces it; nothing once it is gone.
  std::optional<VoidRecord> changeRecord(const Context& ctx, std::string_view client_request_id,
                                         const std::function<void(VoidRecord&)>& change);

  // Refund legs handed back, and their confirmations to the backend.
  [[nodiscard]] Status sendReturned(const Context& ctx, std::string_view client_request_id,
                                    std::string_view store_id, std::string_view void_id, const VoidReturn& ret);
  void markReturned(const Context& ctx, std::string_view client_request_id, std::string_view payment_id);
  void sendOwedReturns(const Context& ctx);

  // The sending helpers.
  bool claim(std::string_view client_request_id);
  void release(std::string_view client_request_id);
  int streak(std::string_view client_request_id) const;
  void resetStreak(std::string_view client_request_id);
  std::vector<VoidRecord> withPhase(std::initializer_list<std::string_view> phases) const;
  void drop(const Context& ctx, std::string_view client_request_id);
  // The backend client while a staff member is signed in, and whether a pass
  // may talk to the backend at all.
  std::shared_ptr<VoidAPI> api() const;
  VoidActor actor() const;
  bool offline() const;

  void run(const Context& ctx);
  Status onVoidUpdated(const events::Event& event);
  Status onReconnect(const events::Event& event, std::string_view awaited);
  void publishChanged(const Context& ctx);
  adoptFacts factsForAdoption(const VoidWire& wire) const;
  SlipContext slipContext() const;

  // Callers hold mu_.
  VoidRecord* recordForWireLocked(const VoidWire& wire);
  std::string adoptLocked(const VoidWire& wire, const adoptFacts& facts);
  std::vector<VoidReturn> reconcileReturnsLocked(VoidRecord& record);
  voidFold foldLocked(VoidRecord& keep, VoidRecord dup);
  void rebuildIndexLocked(const std::vector<std::string>& order, std::vector<voidFold>& folds);
  const VoidRecord* latestVoidLocked(std::string_view order_id, std::string_view order_number,
                                     std::string_view offline_key) const;
  const VoidRecord* tabVoidLocked(std::string_view tab_id) const;

  void finishFold(const Context& ctx, const voidFold& fold);

  VoidDeps deps_;
  voidRepo repo_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  std::shared_ptr<clock::Clock> now_;

  mutable std::mutex mu_;
  std::map<std::string, VoidRecord, std::less<>> records_;  // by client request id
  std::map<std::string, std::string, std::less<>> byVoid_;  // backend void id to client request id
  std::set<std::string, std::less<>> inflight_;
  bool forcePoll_ = false;
  std::map<std::string, VoidTime, std::less<>> shifts_;  // by "<id>|<lower-case e-mail>"
  std::map<std::string, int, std::less<>> retryStreak_;
  std::map<std::string, int, std::less<>> goneStreak_;

  std::mutex persistMu_;
  std::mutex syncMu_;
  clock::Wakeup kick_;

  std::mutex lifeMu_;  // guards the loop's handle and the subscriptions
  CancelFunc cancel_;
  std::thread loop_;
  std::vector<events::UnsubscribeFunc> unsubs_;
  events::HandlerGate gate_;
};

}  // namespace qb::checkout
