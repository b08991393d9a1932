#pragma once

#include <string_view>

#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/modules/print/stations/station_board.h"

// How sources that disagree about a station ticket are reconciled.
namespace qb::print::detail {

// Rank of a row state: a final result (3) beats a failover (2), which beats
// a host's acknowledgement or a printer problem (1), which beats the rest (0).
int stateRank(std::string_view state);

// Rank of a failover item's state: settled (3), printing or failed (2), any
// other (1).
int failoverRank(std::string_view itemState);

// Applies a backend update of the row's relayed job; false when the row did
// not change. Rows a failover has touched (failoverRank above 0) or that were
// rerouted are left alone.
bool applyCloudUpdate(StationRow& row, int failoverRank, const CloudJob& job);

}  // namespace qb::print::detail
