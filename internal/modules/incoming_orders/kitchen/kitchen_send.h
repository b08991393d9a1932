#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/modules/print/cloud/cloud_job.h"

// Follows the station tickets of one kitchen send: each backend print job's
// status and failover state as a short text for the online-order screen,
// which feeds it every print-job update and shows the summary line.
namespace qb::incoming_orders {

// What one job's status and failover state mean to staff; bad when the
// ticket needs attention. The failover state decides before the status.
struct TicketState {
  std::string Text;
  bool Bad = false;

  friend bool operator==(const TicketState&, const TicketState&) = default;
};
TicketState TicketStateOf(const print::CloudJob& job);

// Updated from a bus worker while the window's frame loop reads it.
class KitchenSend {
 public:
  // One ticket per job, in the reply's order; a job without a station name
  // stands as "Station".
  KitchenSend(std::string entryID, const std::vector<print::CloudJob>& jobs);

  // The online order's entry ID, to drop updates of other orders.
  const std::string& EntryID() const { return entryID_; }
  // Takes the job's new state; false when the job is not one of this send's
  // or its state text is unchanged.
  bool Apply(const print::CloudJob& job);
  // "Station tickets — Grill: printed · Station: sent", and whether any
  // ticket is bad.
  std::pair<std::string, bool> Summary() const;

 private:
  struct Ticket {
    std::string jobID;
    std::string station;
    TicketState state;
  };

  const std::string entryID_;
  mutable std::mutex mu_;
  std::vector<Ticket> tickets_;
};

// Shared by the screen's update handler and its frame loop.
inline std::shared_ptr<KitchenSend> NewKitchenSend(std::string entryID, const std::vector<print::CloudJob>& jobs) {
  return std::make_shared<KitchenSend>(std::move(entryID), jobs);
}

}  // namespace qb::incoming_orders
