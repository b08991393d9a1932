/*
 * Decides what a row shows and which of two reports about a ticket wins. A backend job is first
 * translated into a row state, then weighed against the row's present state by rank; failover
 * items have a ranking of their own. Nothing here locks, and the board calls the ranking code with
 * its mutex held.
 */
#include "internal/modules/print/stations/station_board_rules.h"

#include <string>

namespace qb::print {

std::string StationRow::Label() const {
  if (State == "queued") return "Queued";
  if (State == "sent") return "Sent";
  if (State == "confirmed") return "Confirmed";
  if (State == "retrying") return "Printer problem";
  if (State == "rerouted") return "Rerouted";
  if (State == "printed") return "Submitted to printer";
  if (State == "failed") return "Failed";
  return State;
}

bool StationRow::Bad() const {
  return State == "failed" || State == "retrying" ||
         (State == "rerouted" && Detail.starts_with("Waiting"));
}

RowState RemoteRowState(const CloudJob& job) {
  // Checked before the status, so a job that is "printed" with failover "pending" shows as
  // rerouted.
  if (!job.FailoverState.empty() && job.FailoverState != "none") {
    return {"rerouted", "Waiting for you to print it here"};
  }
  if (job.Status == "failed") return {"failed", ""};
  // A ticket queued at the backend has already left this till, hence "sent".
  if (job.Status == "queued") return {"sent", ""};
  if (job.Status == "printed") return {"printed", ""};
  if (job.Status == "retrying") return {"retrying", ""};
  if (job.Status == "dispatched") return {"confirmed", ""};
  return {};
}

namespace detail {

int stateRank(std::string_view state) {
  if (state == "failed" || state == "printed") return 3;
  if (state == "rerouted") return 2;
  if (state == "retrying" || state == "confirmed") return 1;
  return 0;
}

int failoverRank(std::string_view itemState) {
  if (itemState == "printed" || itemState == "dismissed") return 3;
  if (itemState == "printing" || itemState == "failed") return 2;
  // Even the lowest rank is above 0, so a pending failover already shuts out backend updates.
  return 1;
}

bool applyCloudUpdate(StationRow& row, int rowFailoverRank, const CloudJob& job) {
  // The state is checked as well because a reroute reported by the backend leaves the failover
  // rank at 0.
  if (row.State == "rerouted" || rowFailoverRank > 0) return false;
  RowState target = RemoteRowState(job);
  if (target.State.empty()) return false;
  if (row.State == target.State && row.Detail == target.Detail) return false;
  // A late acknowledgement does not undo a result; a failover or a failure
  // always shows.
  if (target.State != "rerouted" && target.State != "failed" &&
      stateRank(target.State) < stateRank(row.State)) {
    // "confirmed" (1) arriving after "printed" (3) ends here, while equal ranks such as "retrying"
    // and "confirmed" replace each other.
    return false;
  }
  row.State = std::move(target.State);
  row.Detail = std::move(target.Detail);
  return true;
}

}  // namespace detail
}  // namespace qb::print
