/*
 * Keeps the open order's state consistent between background loads and the frame that draws it.
 * Changes run inside mutate under the exclusive lock, so a result is checked and applied in one
 * step, and snapshot copies the state under the shared lock. A load starts with beginLoad, and its
 * results come back with the ticket handed out there.
 */
#include "internal/ui/panels/incoming/detail_store.h"

#include <mutex>

namespace qb::incoming {

void detailStore::mutate(const std::function<void(detailState&)>& change) {
  std::unique_lock lock(mu_);
  change(state_);
}

DetailLoad detailStore::beginLoad(const std::string& id) {
  DetailLoad load{id, 0};
  mutate([&](detailState& s) {
    const bool same = s.detail && s.detail->Entry.ID == id;
    s.open = true;
    s.loading = true;
    s.entryID = id;
    s.err.clear();
    s.actionMsg.clear();
    s.actionErr = false;
    if (!same) {
      s.detail.reset();
      s.timeline.clear();
    }
    // The counter outlives close(), which resets only the state, so a ticket from before a close
    // cannot match the same order reopened.
    load.generation = ++generation_;
  });
  return load;
}

void detailStore::finishLoad(const DetailLoad& load,
                             std::shared_ptr<const incoming_orders::IncomingOrderDetail> detail) {
  mutate([&](detailState& s) {
    if (!current(load)) return;
    s.loading = false;
    s.err.clear();
    s.detail = std::move(detail);
  });
}

void detailStore::failLoad(const DetailLoad& load, std::string text) {
  mutate([&](detailState& s) {
    if (!current(load)) return;
    s.loading = false;
    s.err = std::move(text);
    // A failed refresh also drops the detail that beginLoad had kept on screen.
    s.detail.reset();
    s.timeline.clear();
  });
}

void detailStore::setTimeline(const DetailLoad& load, std::vector<incoming_orders::TimelineEvent> events) {
  mutate([&](detailState& s) {
    if (current(load)) s.timeline = std::move(events);
  });
}

void detailStore::setActionResult(std::string text, bool isErr) {
  mutate([&](detailState& s) {
    s.actionMsg = std::move(text);
    s.actionErr = isErr;
  });
}

void detailStore::close() {
  mutate([](detailState& s) { s = {}; });
}

detailState detailStore::snapshot() const {
  std::shared_lock lock(mu_);
  return state_;
}

}  // namespace qb::incoming
