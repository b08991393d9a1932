#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/events/bus.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/modules/print/stations/failover_item.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/print/stations/topics.h"

// Per sale, what has become of each station's ticket: printed here, relayed
// to the till hosting the station, confirmed, rerouted to this till. Filled by
// the checkout engine's fan-out and kept current from bus events; every change
// is announced as "print.station_board.changed" with the batch key, and
// readers fetch the batch again with Rows. Held in memory only.
namespace qb::print {

// One station's ticket within a sale's batch.
struct StationRow {
  std::string StationID;  // rows of a batch are matched by it
  std::string StationName;
  bool Remote = false;  // relayed to another till
  std::string HostName;  // the till hosting the station's printer (remote rows)
  std::string State;  // "queued", "sent", "confirmed", "retrying", "rerouted", "printed", "failed", or the caller's own
  std::string Detail;
  std::string LocalKey;  // idempotency key of the local receipt job, or of the relay
  std::string CloudJobID;  // backend job of a relayed ticket

  // The state as the station strip shows it ("Submitted to printer" for
  // "printed"); a state of the caller's own shows as it is.
  std::string Label() const;
  // The ticket needs staff: it failed, its printer has a problem, or its
  // failover waits for someone to print it here.
  bool Bad() const;

  friend bool operator==(const StationRow&, const StationRow&) = default;
};

// What a row shows for a backend job's status.
struct RowState {
  std::string State;  // empty: the status means nothing to the board
  std::string Detail;

  friend bool operator==(const RowState&, const RowState&) = default;
};

// The row state a relayed job's backend status stands for.
RowState RemoteRowState(const CloudJob& job);

class StationBoard : public std::enable_shared_from_this<StationBoard> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // At most this many batches are held; adding one more drops the oldest.
  static constexpr std::size_t kMaxBatches = 20;
  // Backend updates are kept this long for rows tracked after them.
  static constexpr std::chrono::seconds kRecentUpdateWindow{120};

  // Use NewStationBoard; the constructor is public for make_shared. Without a
  // bus nothing is subscribed or published.
  StationBoard(std::shared_ptr<events::Bus> bus, Clock now);
  ~StationBoard();
  StationBoard(const StationBoard&) = delete;
  StationBoard& operator=(const StationBoard&) = delete;

  // Follows local job outcomes, backend job updates and failover changes.
  void Start();
  // Ends the subscriptions; the rows stay.
  void Stop();

  // Adds the batch, or merges the rows into it when the key is known, and
  // announces it. An empty key is ignored.
  void Track(std::string_view batchKey, const std::vector<StationRow>& rows);
  // Merges the rows into the batch (adding it when unknown) and announces it.
  void Merge(std::string_view batchKey, const std::vector<StationRow>& rows);
  // A copy of the batch's rows in station order; empty for an unknown key.
  std::vector<StationRow> Rows(std::string_view batchKey) const;
  // Applies a failover's state to the rows it concerns.
  void ApplyFailover(const FailoverItem& item);

 private:
  struct Entry {
    StationRow row;
    int failoverRank = 0;  // of the last failover applied; above 0 only failovers set the state
  };
  struct RecentUpdate {
    CloudJob job;
    std::chrono::system_clock::time_point at;
  };

  void mergeLocked(std::vector<Entry>& batch, const std::vector<StationRow>& rows);
  void applyRecentLocked(Entry& entry) const;
  // Applies `apply` to every row `match` accepts and announces each changed
  // row's batch.
  void update(const std::function<bool(const Entry&)>& match,
              const std::function<bool(Entry&)>& apply);
  void publish(const std::string& batchKey) const;

  void onLocal(const std::string& state, const ReceiptJobEvent& job);
  void onCloudUpdate(const CloudJob& job);

  std::shared_ptr<events::Bus> bus_;
  Clock now_;
  std::mutex subsMu_;
  std::vector<events::UnsubscribeFunc> unsubs_;

  mutable std::mutex mu_;
  std::map<std::string, std::vector<Entry>, std::less<>> batches_;
  std::vector<std::string> order_;  // oldest first
  std::map<std::string, RecentUpdate> recent_;  // by backend job ID
};

// An empty board on the wall clock.
std::shared_ptr<StationBoard> NewStationBoard(std::shared_ptr<events::Bus> bus);

}  // namespace qb::print
