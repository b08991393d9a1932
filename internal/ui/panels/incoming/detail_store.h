#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "internal/modules/incoming_orders/model/detail.h"
#include "internal/modules/incoming_orders/model/timeline.h"

namespace qb::incoming {

// The open order of the screen, as one frame draws it.
struct detailState {
  bool open = false;  // the detail view shows, else the list
  std::string entryID;
  // None while its first load runs or after a failure.
  std::shared_ptr<const incoming_orders::IncomingOrderDetail> detail;
  std::vector<incoming_orders::TimelineEvent> timeline;  // in the server's order
  bool loading = false;
  std::string err;
  std::string actionMsg;  // feedback of the last action, print or kitchen send
  bool actionErr = false;
};

// A detail load under way: the entry and the generation it was begun with.
// Only the newest load of the open entry applies its results, so a slow
// reload cannot bring back what a later one replaced.
struct DetailLoad {
  std::string entryID;
  std::uint64_t generation = 0;
};

// The open order behind a reader-writer lock: background loads write it,
// the frame reads a copy. Any thread.
class detailStore {
 public:
  // Opens `id` and starts a load of it; the shown detail and timeline stay
  // when they are of the same entry (a refresh keeps the order on screen).
  DetailLoad beginLoad(const std::string& id);
  // Each applies only to the newest load of the entry still open.
  void finishLoad(const DetailLoad& load, std::shared_ptr<const incoming_orders::IncomingOrderDetail> detail);
  void failLoad(const DetailLoad& load, std::string text);
  void setTimeline(const DetailLoad& load, std::vector<incoming_orders::TimelineEvent> events);
  // Whatever entry is open.
  void setActionResult(std::string text, bool isErr);
  // Back to the list, the message gone; loads under way are dropped.
  void close();
  detailState snapshot() const;

 private:
  bool current(const DetailLoad& load) const { return state_.entryID == load.entryID && generation_ == load.generation; }
  void mutate(const std::function<void(detailState&)>& change);

  mutable std::shared_mutex mu_;
  detailState state_;            // guarded by mu_
  std::uint64_t generation_ = 0;  // guarded by mu_: of the newest beginLoad
};

}  // namespace qb::incoming
