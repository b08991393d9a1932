#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/modules/print/stations/failover/copy_ticket.h"
#include "internal/modules/print/stations/failover/failover_ports.h"
#include "internal/modules/print/stations/failover_item.h"
#include "internal/store/store.h"

// Station tickets taken over by this till. When a relayed ticket is not
// delivered or not confirmed by the till hosting its station, the ticket is
// printed here as a marked duplicate: at once in failover mode "auto", else
// when staff choose to. Every change is announced as "print.failover.changed"
// (a FailoverItem), the end of a backend job's failover is reported to the
// backend, and items are stored so that a prompt or a copy in progress
// survives a restart. Settled tickets are remembered for a day so that the
// same ticket is never taken over twice.
//
// The manager has no tasks of its own: it works in bus handlers and in its
// callers' tasks. One mutex guards every item and collection; it is never
// held while storing, publishing, reporting or calling the spooler.
namespace qb::print::failover {

class FailoverManager : public std::enable_shared_from_this<FailoverManager> {
 public:
  using Time = std::chrono::system_clock::time_point;
  using Clock = std::function<Time()>;
  using TextFunc = std::function<std::string()>;

  // Settled tickets are not taken over again within this time.
  static constexpr std::chrono::hours kResolvedMemory{24};
  // Printed and dismissed items leave the list this long after their last change.
  static constexpr std::chrono::minutes kSettledInList{10};
  // Items() stops showing a printed item this long after it printed.
  static constexpr std::chrono::seconds kPrintedShown{60};

  // Use NewFailoverManager; the constructor is public for make_shared. Null
  // spooler, reporter or bus leave that part out: nothing is printed,
  // reported or announced.
  FailoverManager(std::shared_ptr<FailoverSubmitter> spooler, std::shared_ptr<FailoverReporter> reporter,
                  std::shared_ptr<events::Bus> bus, logging::Logger logger, Clock now);
  ~FailoverManager();
  FailoverManager(const FailoverManager&) = delete;
  FailoverManager& operator=(const FailoverManager&) = delete;

  // Set before Start. The mode function gives the store's failover mode for
  // requests that carry none; the store name goes into backend tickets that
  // lack one; without a store nothing is kept across restarts.
  void SetModeFunc(TextFunc mode);
  void SetStoreNameFunc(TextFunc store_name);
  void SetStore(std::shared_ptr<store::Store> db);

  // Restores the stored items, then follows backend failover orders and the
  // outcomes of the copies.
  void Start();
  // Ends the subscriptions; the items stay.
  void Stop();

  // Takes a ticket over; true when a new item was made. A ticket already
  // held, or settled within the last day, makes none.
  bool Raise(const FailoverRequest& request);
  // Prints a copy of a pending or failed item here; other items are left
  // alone. The error is the reason the copy could not be printed.
  [[nodiscard]] Status PrintHere(std::string_view id);
  // Dismisses an item that is not printing (or whose copy is stuck before the
  // printer); a printed one is only cleared from the list.
  [[nodiscard]] Status Dismiss(std::string_view id);
  // Removes a printed or failed item from the list; its stored row stays.
  void Clear(std::string_view id);
  // Copies of the items in the order raised, without those printed more than
  // a minute ago.
  std::vector<FailoverItem> Items();
  // The items that wait for staff ("pending" or "failed").
  std::size_t PendingCount() const;

 private:
  // An item with what the manager keeps of it beyond the published value.
  struct Record {
    FailoverItem item;
    int attempts = 0;     // copies submitted so far
    std::string copyKey;  // idempotency key of the current copy
  };
  using RecordPtr = std::shared_ptr<Record>;
  // A settled ticket remembered under its item ID and "idem:" and its key.
  struct ResolvedEntry {
    Time at;
    std::string state;  // "printed" or "dismissed"
    std::string jobID;
  };
  // How the caller last saw an item; a settlement meant for that sight is
  // dropped when the item has moved on meanwhile.
  struct Sight {
    std::string state;
    std::string copyKey;
  };
  struct RaiseStep;

  RaiseStep raiseLocked(const FailoverRequest& request, const std::string& id, const std::string& mode, Time now);

  // Settles the item as `state` when it is still held and as `seen`, then
  // stores, announces and reports it; false when it was left alone.
  bool settle(const RecordPtr& rec, const Sight& seen, std::string_view state, const std::string& error);
  // settle, giving the error of a "failed" settlement.
  [[nodiscard]] Status finish(const RecordPtr& rec, const Sight& seen, std::string_view state, const std::string& error);
  Record settleLocked(const RecordPtr& rec, std::string_view state, const std::string& error, Time now);
  // Stores and announces a settled item, then reports it; the caller holds
  // commitMu_ and gives it up for the report.
  void afterSettle(const Record& settled, std::unique_lock<std::mutex>& commit);
  [[nodiscard]] Status settleFromSpooler(const RecordPtr& rec, const std::string& copyKey, bool assumePrinted);
  void markPrinterProblem(std::string_view copyKey, const std::string& error);
  // Stops a copy stuck before the printer; an error when it cannot be withdrawn.
  [[nodiscard]] Status withdrawCopy(const std::string& copyKey);

  void onCloudFailover(const CloudFailover& order);
  void onCopyOutcome(std::string_view outcome, const ReceiptJobEvent& event);
  void onCopyRetrying(const ReceiptJobEvent& event);

  void pruneLocked(Time now);
  bool heldLocked(const RecordPtr& rec) const;
  // Takes its own reference: the caller's may live in a map it erases.
  void removeLocked(RecordPtr rec);
  void dropCopyLocked(const RecordPtr& rec);
  void rememberLocked(const FailoverItem& item, std::string_view state, Time at);

  void persist(const Record& rec) const;
  void deletePersisted(std::string_view id) const;
  void restore();
  void publish(const FailoverItem& item) const;
  void report(const std::string& jobID, std::string_view action, const std::string& error) const;

  const std::shared_ptr<FailoverSubmitter> spooler_;
  const std::shared_ptr<FailoverReporter> reporter_;
  const std::shared_ptr<events::Bus> bus_;
  std::shared_ptr<store::Store> db_;
  const logging::Logger logger_;
  TextFunc modeFn_;
  TextFunc storeName_;
  const Clock now_;

  std::mutex subsMu_;
  std::vector<events::UnsubscribeFunc> unsubs_;

  // Taken before mu_ by every change that is stored and announced, and held
  // until both are done: rows and notices then follow the changes in the
  // order they were made, so a late "still retrying" can never overwrite
  // "printed". Never held while calling the spooler or reporting.
  std::mutex commitMu_;
  mutable std::mutex mu_;
  std::vector<RecordPtr> items_;                           // in the order raised
  std::map<std::string, RecordPtr, std::less<>> byKey_;    // by item ID
  std::map<std::string, RecordPtr, std::less<>> byLocal_;  // by copy key, while printing
  std::map<std::string, ResolvedEntry, std::less<>> resolved_;
};

// A manager on the wall clock, with nothing held yet.
std::shared_ptr<FailoverManager> NewFailoverManager(std::shared_ptr<FailoverSubmitter> spooler,
                                                    std::shared_ptr<FailoverReporter> reporter,
                                                    std::shared_ptr<events::Bus> bus, logging::Logger logger);

}  // namespace qb::print::failover
