/*
 * Holds the parked carts in memory under one shared mutex and passes each change on to the
 * repository when one is set. Memory leads: a failed write is logged and the operation still
 * succeeds. The repository has to be set before LoadFromStore, which otherwise returns Ok with
 * nothing loaded. Loading replaces the whole list and the counter, so it belongs before the first
 * park.
 */
#include "internal/modules/checkout/tabs/draft_tab_manager.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>

namespace qb::checkout {

DraftTabManager::DraftTabManager(std::shared_ptr<clock::Clock> clock) : clock_(std::move(clock)) {}

void DraftTabManager::SetRepo(std::shared_ptr<DraftTabRepo> repo) {
  std::unique_lock lock(mu_);
  repo_ = std::move(repo);
}

void DraftTabManager::SetLogger(logging::Logger logger) {
  std::unique_lock lock(mu_);
  logger_ = std::move(logger);
}

Status DraftTabManager::LoadFromStore(const Context& ctx) {
  std::shared_ptr<DraftTabRepo> repo;
  {
    // Only the pointer is copied under the lock. The query then runs without it, so readers of the
    // current tabs don't wait for the database.
    std::shared_lock lock(mu_);
    repo = repo_;
  }
  if (!repo) return Ok();
  auto stored = repo->LoadAll(ctx);
  if (!stored) return Fail(stored.error());
  std::unique_lock lock(mu_);
  tabs_ = std::move(stored->Tabs);
  // With a highest stored number of 11 the next tab is 12; an empty table reports 0, so numbering
  // starts at 1.
  nextN_ = stored->HighestNumber + 1;
  return Ok();
}

std::vector<DraftTab> DraftTabManager::Tabs() const {
  std::shared_lock lock(mu_);
  return tabs_;
}

std::size_t DraftTabManager::Count() const {
  std::shared_lock lock(mu_);
  return tabs_.size();
}

std::string DraftTabManager::ParkCurrent(Cart& cart) {
  CartSnapshot snapshot = cart.Snapshot();
  // Leaving before the lock means that an empty park uses up no number.
  if (snapshot.Items.empty()) return "";
  std::string id;
  {
    std::unique_lock lock(mu_);
    const auto now = clock_->Now();
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    DraftTab tab;
    // A tab named after its customer still takes a number: after "Tab 1" and "Ada" comes "Tab 3".
    tab.Label = snapshot.Customer && !snapshot.Customer->Name.empty() ? snapshot.Customer->Name
                                                                      : "Tab " + std::to_string(nextN_);
    tab.ID = "tab-" + std::to_string(nextN_) + "-" + std::to_string(millis);
    tab.Snapshot = std::move(snapshot);
    tab.CreatedAt = now;
    ++nextN_;
    id = tab.ID;
    // The list gets a copy, because `tab` is still needed for the save below.
    tabs_.push_back(tab);
    if (repo_) {
      if (auto saved = repo_->Save(Context::Background(), tab); !saved) {
        logger_.Error("persist draft tab failed", {{"id", id}, {"error", saved.error()}});
      }
    }
  }
  cart.Clear();
  return id;
}

bool DraftTabManager::SwitchTo(Cart& cart, std::string_view id) {
  // ParkCurrent takes mu_ itself and the mutex is not recursive, so this must come before the
  // lock. It also comes before the lookup: with an unknown ID the cart still ends up parked and
  // empty, and the result is false.
  if (!cart.IsEmpty()) ParkCurrent(cart);
  std::unique_lock lock(mu_);
  auto found = std::ranges::find(tabs_, id, &DraftTab::ID);
  if (found == tabs_.end()) return false;
  // The snapshot lives inside the list element, so it has to be restored before removeLocked
  // erases that element.
  cart.Restore(found->Snapshot);
  removeLocked(found);
  return true;
}

void DraftTabManager::Remove(std::string_view id) {
  std::unique_lock lock(mu_);
  auto found = std::ranges::find(tabs_, id, &DraftTab::ID);
  if (found != tabs_.end()) removeLocked(found);
}

bool DraftTabManager::MarkStationFired(Cart& cart, std::string_view reference) {
  // An empty reference would otherwise match a sale whose own reference is empty.
  if (reference.empty()) return false;
  {
    std::unique_lock lock(mu_);
    auto found = std::ranges::find(tabs_, reference, [](const DraftTab& tab) -> const std::string& {
      return tab.Snapshot.StationReference;
    });
    if (found != tabs_.end()) {
      found->Snapshot.StationFired = true;
      if (repo_) {
        if (auto saved = repo_->Save(Context::Background(), *found); !saved) {
          logger_.Error("persist draft tab failed", {{"id", found->ID}, {"error", saved.error()}});
        }
      }
      return true;
    }
    // Under the tab lock, so that no park moves the sale between the look
    // at the tabs and the look at the cart.
    if (cart.Snapshot().StationReference != reference) return false;
    cart.SetStationFired(true);
  }
  return true;
}

void DraftTabManager::removeLocked(std::vector<DraftTab>::iterator at) {
  // The ID is copied first because the erase destroys or overwrites the element that holds it, and
  // the delete and the log line both need it afterwards.
  const std::string id = at->ID;
  tabs_.erase(at);
  if (!repo_) return;
  if (auto deleted = repo_->Delete(Context::Background(), id); !deleted) {
    logger_.Error("delete persisted draft tab failed", {{"id", id}, {"error", deleted.error()}});
  }
}

}  // namespace qb::checkout
