// The board's reactions to local job outcomes, backend job updates and
// failover changes.
#include <string>

#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/stations/station_board.h"
#include "internal/modules/print/stations/station_board_rules.h"

namespace qb::print {
namespace {

using detail::applyCloudUpdate;

// The views point at string literals, so a Target can be copied into a callback without owning its
// text.
struct Target {
  std::string_view state;
  std::string_view detail;
};

// The row state and detail that show a failover item's state.
Target FailoverTarget(const FailoverItem& item) {
  // StationRow::Bad looks for the opening word "Waiting", so rewording this detail changes which
  // rows are flagged for staff.
  if (item.State == "pending") return {"rerouted", "Waiting for you to print it here"};
  if (item.State == "printing") {
    // "retrying" makes the row count as bad, which "rerouted" with the printing text below would
    // not.
    if (item.PrinterProblem) return {"retrying", "Duplicate stuck: this till's printer has a problem"};
    return {"rerouted", "Printing a duplicate here"};
  }
  if (item.State == "printed") return {"rerouted", "Duplicate submitted here"};
  if (item.State == "failed") return {"failed", "Duplicate did not print here either"};
  if (item.State == "dismissed") return {"failed", "Dismissed — not printed"};
  return {"rerouted", ""};
}

}  // namespace

// The board must be owned by a shared_ptr, as NewStationBoard arranges; otherwise the weak pointer
// is empty and the handlers do nothing.
void StationBoard::Start() {
  if (!bus_) return;
  const std::weak_ptr<StationBoard> self = weak_from_this();
  // Handlers hold the board weakly: one still queued on the bus when the
  // board goes does nothing.
  const auto handler = [self](auto react) {
    return [self, react](const Context&, const auto& payload) -> Status {
      // The locked pointer keeps the board alive until the reaction has returned.
      if (std::shared_ptr<StationBoard> board = self.lock()) react(*board, payload);
      return Ok();
    };
  };
  const auto local = [&handler](std::string state) {
    return handler([state = std::move(state)](StationBoard& b, const ReceiptJobEvent& job) { b.onLocal(state, job); });
  };
  events::Bus& bus = *bus_;
  std::vector<events::UnsubscribeFunc> unsubs;
  unsubs.push_back(events::Subscribe(bus, kReceiptJobPrinted, local("printed")));
  // A skipped job shows as printed, and onLocal then leaves its error text out of the row.
  unsubs.push_back(events::Subscribe(bus, kReceiptJobSkipped, local("printed")));
  unsubs.push_back(events::Subscribe(bus, kReceiptJobFailed, local("failed")));
  unsubs.push_back(events::Subscribe(bus, kReceiptJobRetrying, local("retrying")));
  unsubs.push_back(events::Subscribe(
      bus, connect::kJobUpdate, handler([](StationBoard& b, const CloudJob& job) { b.onCloudUpdate(job); })));
  unsubs.push_back(events::Subscribe(
      bus, kFailoverChanged, handler([](StationBoard& b, const FailoverItem& item) { b.ApplyFailover(item); })));
  // The lock is taken only to store the finished list, so subscribing happens without it.
  std::lock_guard lock(subsMu_);
  for (events::UnsubscribeFunc& unsubscribe : unsubs) unsubs_.push_back(std::move(unsubscribe));
}

void StationBoard::onLocal(const std::string& state, const ReceiptJobEvent& job) {
  const ReceiptJobEvent* outcome = &job;
  // Rows may have an empty LocalKey, so an outcome without a key would match unrelated rows.
  if (outcome->IdempotencyKey.empty()) return;
  const std::string detail = state == "printed" ? std::string() : outcome->Error;
  update(
      [&](const Entry& e) { return !e.row.Remote && e.row.LocalKey == outcome->IdempotencyKey; },
      [&](Entry& e) {
        // A ticket handed to the printer stays printed whatever comes later.
        if (e.row.State == "printed" && state != "printed") return false;
        // A repeated outcome changes nothing and so brings no notice.
        if (e.row.State == state && e.row.Detail == detail) return false;
        e.row.State = state;
        e.row.Detail = detail;
        return true;
      });
}

void StationBoard::onCloudUpdate(const CloudJob& cloud) {
  const CloudJob* job = &cloud;
  if (job->ID.empty()) return;
  {
    // The update is remembered before the rows are searched, so a row tracked between the two
    // steps still picks it up from recent_. This lock ends before update, which takes mu_ itself.
    std::lock_guard lock(mu_);
    const auto now = now_();
    // Old updates are purged only here, when another one arrives. One aged exactly 120 s stays; at
    // 121 s it goes.
    std::erase_if(recent_, [now](const auto& kv) { return now - kv.second.at > kRecentUpdateWindow; });
    recent_.insert_or_assign(job->ID, RecentUpdate{*job, now});
  }
  update([job](const Entry& e) { return e.row.Remote && e.row.CloudJobID == job->ID; },
         [job](Entry& e) { return applyCloudUpdate(e.row, e.failoverRank, *job); });
}

void StationBoard::ApplyFailover(const FailoverItem& item) {
  const int rank = detail::failoverRank(item.State);
  const Target target = FailoverTarget(item);
  update(
      [&item](const Entry& e) {
        // A job ID matches whatever the row's relay flag says, while the idempotency key below
        // counts for relayed rows only. Empty IDs are ruled out first, as they would match rows
        // that have none.
        if (!item.JobID.empty() && item.JobID == e.row.CloudJobID) return true;
        return !item.IdempotencyKey.empty() && item.IdempotencyKey == e.row.LocalKey &&
               e.row.Remote;
      },
      [rank, target](Entry& e) {
        // Equal ranks pass, so an item can go from "printing" to "failed" and back (both 2), but a
        // late "pending" (1) is dropped.
        if (rank < e.failoverRank) return false;
        // The rank is stored even if the row looks the same afterwards, because it is what keeps
        // backend updates and merges from setting the state.
        e.failoverRank = rank;
        if (e.row.State == target.state && e.row.Detail == target.detail) return false;
        e.row.State = std::string(target.state);
        e.row.Detail = std::string(target.detail);
        return true;
      });
}

}  // namespace qb::print
