/*
 * Passes catalogue data and search state between threads under a single mutex. Categories and
 * results wait in one slot each, where a newer set replaces one not yet taken, while scanned
 * products queue up so that none is lost. The stage methods do not look at the search generation,
 * so a caller that may be stale has to ask `isCurrent` first.
 */
#include "internal/ui/panels/register/catalogue/catalogue_feed.h"

namespace qb::register_panel {

bool CatalogueFeed::isSyncing() const {
  std::lock_guard lock(mu_);
  return syncing_;
}

bool CatalogueFeed::beginSync() {
  std::lock_guard lock(mu_);
  // Test and set happen under one lock, so of two threads that call at once only one gets true.
  // That one must call `endSync`, or no later sync can begin.
  return !std::exchange(syncing_, true);
}

void CatalogueFeed::endSync(std::optional<clock::SystemTime> syncedAt) {
  std::lock_guard lock(mu_);
  syncing_ = false;
  // Without a time the sync counts as ended, but the stamp of the last successful one stays.
  if (syncedAt) lastSyncTime_ = *syncedAt;
}

clock::SystemTime CatalogueFeed::syncedAt() const {
  std::lock_guard lock(mu_);
  return lastSyncTime_;
}

bool CatalogueFeed::isSearching() const {
  std::lock_guard lock(mu_);
  return searching_;
}

// Returns a copy, because a reference would be read after the lock is gone.
std::string CatalogueFeed::searchError() const {
  std::lock_guard lock(mu_);
  return searchErr_;
}

void CatalogueFeed::setSearchErr(std::string text) {
  std::lock_guard lock(mu_);
  searchErr_ = std::move(text);
}

std::string CatalogueFeed::barcodeMiss() const {
  std::lock_guard lock(mu_);
  return lastBarcodeMiss_;
}

void CatalogueFeed::setBarcodeMiss(std::string code) {
  std::lock_guard lock(mu_);
  lastBarcodeMiss_ = std::move(code);
}

std::pair<std::string, std::string> CatalogueFeed::searchInputs() const {
  std::lock_guard lock(mu_);
  return {queryInput_, categoryInput_};
}

void CatalogueFeed::setCategoryInput(std::string categoryID) {
  std::lock_guard lock(mu_);
  categoryInput_ = std::move(categoryID);
}

// Query, flags and filter are handled under one lock, so the filter returned is the one in force
// when the search began.
std::string CatalogueFeed::startSearch(std::string query) {
  std::lock_guard lock(mu_);
  queryInput_ = std::move(query);
  searching_ = true;
  searchErr_.clear();
  return categoryInput_;
}

bool CatalogueFeed::loadingOptions() const {
  std::lock_guard lock(mu_);
  return !optionsLookupFor_.empty();
}

void CatalogueFeed::setOptionsLookup(std::string productID) {
  std::lock_guard lock(mu_);
  optionsLookupFor_ = std::move(productID);
}

void CatalogueFeed::stageCategories(std::vector<checkout::CheckoutCategory> categories) {
  std::lock_guard lock(mu_);
  pendingCategories_ = std::move(categories);
  // The flag is kept apart from the list because an empty list is also an outcome the frame must
  // receive.
  hasPendingCategories_ = true;
}

void CatalogueFeed::stageResults(std::vector<checkout::SearchResult> results, std::string error) {
  std::lock_guard lock(mu_);
  pendingResults_ = std::move(results);
  hasPendingResults_ = true;
  searching_ = false;
  searchErr_ = std::move(error);
}

// The code is stored together with the results, so no reader sees the one without the other.
void CatalogueFeed::stageMiss(std::string code, std::vector<checkout::SearchResult> results, std::string error) {
  std::lock_guard lock(mu_);
  pendingResults_ = std::move(results);
  hasPendingResults_ = true;
  searching_ = false;
  searchErr_ = std::move(error);
  lastBarcodeMiss_ = std::move(code);
}

void CatalogueFeed::queueScan(checkout::SearchResult product) {
  std::lock_guard lock(mu_);
  pendingScans_.push_back(std::move(product));
}

void CatalogueFeed::endLookup() {
  std::lock_guard lock(mu_);
  searching_ = false;
  lastBarcodeMiss_.clear();
}

CatalogueFeed::Staged CatalogueFeed::takeStaged() {
  std::lock_guard lock(mu_);
  Staged staged;
  // An optional stays empty when nothing was staged; a staged empty list comes out as a list with
  // no entries.
  if (std::exchange(hasPendingCategories_, false)) staged.categories = std::exchange(pendingCategories_, {});
  if (std::exchange(hasPendingResults_, false)) staged.results = std::exchange(pendingResults_, {});
  return staged;
}

std::vector<checkout::SearchResult> CatalogueFeed::takeScans() {
  std::lock_guard lock(mu_);
  std::vector<checkout::SearchResult> scans(std::make_move_iterator(pendingScans_.begin()),
                                            std::make_move_iterator(pendingScans_.end()));
  // Moving the products out leaves their emptied shells in the queue, and without this the next
  // call would return them again.
  pendingScans_.clear();
  return scans;
}

}  // namespace qb::register_panel
