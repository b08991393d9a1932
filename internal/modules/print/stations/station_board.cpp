/*
 * Holds the station rows of recent sales and lets callers add, merge and copy them out. Track and
 * Merge share one path: an unknown key makes a new batch, a known one is merged row by row, and
 * either way backend updates that came in earlier are then applied to the rows. Rows change under
 * mu_, and the notice goes out after the lock is released. The subscriptions have a mutex of their
 * own.
 */
#include "internal/modules/print/stations/station_board.h"

#include <algorithm>
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/print/stations/station_board_rules.h"

namespace qb::print {

using detail::applyCloudUpdate;
using detail::stateRank;

StationBoard::StationBoard(std::shared_ptr<events::Bus> bus, Clock now)
    : bus_(std::move(bus)), now_(std::move(now)) {}

StationBoard::~StationBoard() { Stop(); }

std::shared_ptr<StationBoard> NewStationBoard(std::shared_ptr<events::Bus> bus) {
  return std::make_shared<StationBoard>(std::move(bus), [] { return std::chrono::system_clock::now(); });
}

void StationBoard::Stop() {
  std::vector<events::UnsubscribeFunc> unsubs;
  {
    // The list is swapped out so that the unsubscribe functions run without subsMu_ held. A second
    // Stop, such as the destructor's, finds an empty list and does nothing.
    std::lock_guard lock(subsMu_);
    unsubs.swap(unsubs_);
  }
  for (const events::UnsubscribeFunc& unsubscribe : unsubs) unsubscribe();
}

void StationBoard::Track(std::string_view batchKey, const std::vector<StationRow>& rows) {
  if (batchKey.empty()) return;
  {
    std::lock_guard lock(mu_);
    if (auto it = batches_.find(batchKey); it != batches_.end()) {
      mergeLocked(it->second, rows);
    } else {
      order_.emplace_back(batchKey);
      // The new key is already counted here: with 20 batches held, the 21st makes the size 21 and
      // the front one goes. Merging into a known batch does not move its key, so age counts from
      // when the batch was added.
      if (order_.size() > kMaxBatches) {
        batches_.erase(order_.front());
        order_.erase(order_.begin());
      }
      std::vector<Entry>& batch = batches_[std::string(batchKey)];
      for (const StationRow& row : rows) {
        batch.push_back({row});
        applyRecentLocked(batch.back());
      }
    }
  }
  publish(std::string(batchKey));
}

void StationBoard::Merge(std::string_view batchKey, const std::vector<StationRow>& rows) {
  Track(batchKey, rows);
}

std::vector<StationRow> StationBoard::Rows(std::string_view batchKey) const {
  std::lock_guard lock(mu_);
  std::vector<StationRow> rows;
  if (auto it = batches_.find(batchKey); it != batches_.end()) {
    for (const Entry& entry : it->second) rows.push_back(entry.row);
  }
  return rows;
}

// The caller holds mu_. Stations missing from the incoming rows stay as they are, and new ones go
// to the end.
void StationBoard::mergeLocked(std::vector<Entry>& batch, const std::vector<StationRow>& rows) {
  for (const StationRow& in : rows) {
    auto it = std::find_if(batch.begin(), batch.end(),
                           [&in](const Entry& e) { return e.row.StationID == in.StationID; });
    if (it == batch.end()) {
      batch.push_back({in});
      applyRecentLocked(batch.back());
      continue;
    }
    StationRow& row = it->row;
    if (row.Remote != in.Remote) {
      // Printed here instead of relayed, or the other way round: a new ticket.
      row = in;
    } else {
      // An empty incoming field means nothing new, so it does not erase a known value. These
      // fields are filled in even when the state below is refused.
      if (!in.CloudJobID.empty()) row.CloudJobID = in.CloudJobID;
      if (!in.HostName.empty()) row.HostName = in.HostName;
      if (!in.LocalKey.empty()) row.LocalKey = in.LocalKey;
      // On equal ranks the incoming state wins: "failed" replaces "printed" (3 and 3), but
      // "confirmed" (1) does not.
      if (it->failoverRank == 0 && stateRank(in.State) >= stateRank(row.State)) {
        row.State = in.State;
        row.Detail = in.Detail;
      }
    }
    // Comes after the merge, which may just have given the row the job ID that links it to a
    // remembered update.
    applyRecentLocked(*it);
  }
}

void StationBoard::applyRecentLocked(Entry& entry) const {
  if (!entry.row.Remote || entry.row.CloudJobID.empty()) return;
  if (auto it = recent_.find(entry.row.CloudJobID); it != recent_.end()) {
    applyCloudUpdate(entry.row, entry.failoverRank, it->second.job);
  }
}

// Both callbacks run with mu_ held, so they must not call board methods that lock it.
void StationBoard::update(const std::function<bool(const Entry&)>& match,
                          const std::function<bool(Entry&)>& apply) {
  std::vector<std::string> changed;
  {
    std::lock_guard lock(mu_);
    for (auto& [key, batch] : batches_) {
      for (Entry& entry : batch) {
        if (match(entry) && apply(entry)) changed.push_back(key);
      }
    }
  }
  for (const std::string& key : changed) publish(key);
}

// Published outside the lock, so that a subscriber may read Rows at once.
void StationBoard::publish(const std::string& batchKey) const {
  if (!bus_) return;
  // A full bus drops the notice; the next change announces the batch again.
  (void)events::Publish(*bus_, Context::Background(), kStationBoardChanged, batchKey);
}

}  // namespace qb::print
