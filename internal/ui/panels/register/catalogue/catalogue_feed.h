#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/modules/checkout/catalog/catalog_records.h"
#include "internal/modules/checkout/cart/search_result.h"

namespace qb::register_panel {

// What the register's catalogue work shares across threads: the results
// staged for the next frame, the products scans found, the search
// generation and the flags the pane shows. Each operation holds the lock for
// its own copy only, never across a call out.
class CatalogueFeed {
 public:
  // What a frame takes over: each kind only when one was staged since.
  struct Staged {
    std::optional<std::vector<checkout::CheckoutCategory>> categories;
    std::optional<std::vector<checkout::SearchResult>> results;
  };

  bool isSyncing() const;
  // Marks a sync as running; false, and nothing changes, while one runs.
  bool beginSync();
  // The sync has ended; a successful one is stamped `syncedAt`.
  void endSync(std::optional<clock::SystemTime> syncedAt);
  clock::SystemTime syncedAt() const;

  bool isSearching() const;
  std::string searchError() const;
  void setSearchErr(std::string text);
  std::string barcodeMiss() const;
  void setBarcodeMiss(std::string code);
  // The last search's query and the category filter.
  std::pair<std::string, std::string> searchInputs() const;
  void setCategoryInput(std::string categoryID);
  // A search of `query` starts: searching, no error; gives the filter.
  std::string startSearch(std::string query);
  // Options of a product being looked up before it is added; empty for none.
  bool loadingOptions() const;
  void setOptionsLookup(std::string productID);

  // Takes the next generation, which makes every search started before stale.
  std::uint64_t nextGeneration() { return ++generation_; }
  bool isCurrent(std::uint64_t generation) const { return generation_.load() == generation; }

  void stageCategories(std::vector<checkout::CheckoutCategory> categories);
  // A search's outcome: its results, or none and the error's text.
  void stageResults(std::vector<checkout::SearchResult> results, std::string error);
  // A barcode that no product carries: the text search's outcome for it.
  void stageMiss(std::string code, std::vector<checkout::SearchResult> results, std::string error);
  // A lookup found `product`: it waits for the add, after those found before.
  void queueScan(checkout::SearchResult product);
  // The lookup of the current generation has found its product.
  void endLookup();

  Staged takeStaged();
  std::vector<checkout::SearchResult> takeScans();

 private:
  mutable std::mutex mu_;
  std::vector<checkout::CheckoutCategory> pendingCategories_;
  bool hasPendingCategories_ = false;
  std::vector<checkout::SearchResult> pendingResults_;
  bool hasPendingResults_ = false;
  std::deque<checkout::SearchResult> pendingScans_;
  std::string optionsLookupFor_;
  std::string queryInput_;
  std::string categoryInput_;
  bool syncing_ = false;
  bool searching_ = false;
  std::string searchErr_;
  std::string lastBarcodeMiss_;
  clock::SystemTime lastSyncTime_{};
  std::atomic<std::uint64_t> generation_{0};
};

}  // namespace qb::register_panel
