#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/tabs/draft_tab.h"
#include "internal/modules/checkout/tabs/draft_tab_repo.h"

namespace qb::checkout {

// The parked tabs of this till, numbered Tab 1, Tab 2, ... and mirrored by the
// repository when it has one. Its lock is taken before the cart's, never
// the other way round; the repository's writes run under it, so they are
// serialised with every other tab operation.
class DraftTabManager {
 public:
  explicit DraftTabManager(std::shared_ptr<clock::Clock> clock);

  void SetRepo(std::shared_ptr<DraftTabRepo> repo);
  void SetLogger(logging::Logger logger);

  // Replaces the tabs with the stored ones; on failure nothing changes.
  [[nodiscard]] Status LoadFromStore(const Context& ctx);

  std::vector<DraftTab> Tabs() const;  // oldest first
  std::size_t Count() const;

  // Parks the cart's sale as a new tab and clears the cart; an empty cart
  // gives an empty ID and changes nothing.
  std::string ParkCurrent(Cart& cart);
  // Parks a non-empty cart first, then restores the tab into the cart and
  // drops it; false when no tab has that ID.
  bool SwitchTo(Cart& cart, std::string_view id);
  void Remove(std::string_view id);
  // Marks the sale with this station reference as sent to the kitchen: the
  // parked tab that holds it, its stored row updated, or else the cart when
  // the tab was switched back into it meanwhile. False when neither holds it.
  bool MarkStationFired(Cart& cart, std::string_view reference);

 private:
  // Drops the tab at `at` and its row (lock held).
  void removeLocked(std::vector<DraftTab>::iterator at);

  std::shared_ptr<clock::Clock> clock_;
  mutable std::shared_mutex mu_;
  std::vector<DraftTab> tabs_;
  std::int64_t nextN_ = 1;
  std::shared_ptr<DraftTabRepo> repo_;
  logging::Logger logger_ = logging::Discard();
};

}  // namespace qb::checkout
