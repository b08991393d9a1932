// The catalogue's data flow: category fetch, catalogue sync and its auto
// refresh, customer preload, the debounced search and the barcode path.
#include <fmt/format.h>

#include "internal/base/context.h"
#include "internal/base/text.h"
#include "internal/modules/checkout/catalog/search_service.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/reference/customer_service.h"
#include "internal/ui/panels/register/checkout_panel.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;

// Each keystroke restarts this wait, so letters typed less than 300 ms apart lead to one search
// after the last of them.
constexpr clock::Duration kSearchDebounce = 300ms;
constexpr clock::Duration kAutoRefresh = 180s;
constexpr clock::Duration kScanFlash = 2500ms;
// A backend that hangs must not leave the pane loading: past these a lookup
// counts as not found, and a sync or preload as failed.
constexpr clock::Duration kLookupTimeout = 10s;
constexpr clock::Duration kSyncTimeout = 60s;
constexpr clock::Duration kPreloadTimeout = 30s;

// Stands at position 0, where activeCategoryID answers "" instead of an ID, so its ID 0 is never
// sent as a filter.
checkout::CheckoutCategory allProductsEntry() { return {.ID = 0, .Name = "All products", .Slug = "all", .ChildIDs = {}}; }

}  // namespace

// Turns the selected position into the filter text. With "All products", 3 and 4 listed, position
// 2 gives "4"; position 0, a negative one or one past the end gives "", which means no category
// filter. The sign is tested first, so the cast only sees positive values.
std::string CheckoutPanel::activeCategoryID() const {
  if (activeCategoryIdx_ <= 0 || static_cast<std::size_t>(activeCategoryIdx_) >= categories_.size()) return "";
  return fmt::format("{}", categories_[static_cast<std::size_t>(activeCategoryIdx_)].ID);
}

void CheckoutPanel::fetchCategories() {
  std::shared_ptr<checkout::SearchService> search = module_->Search();
  if (!search) return;
  // The task captures no `this`, because the panel may be gone when the fetch ends; it reaches the
  // panel only through onFrame. The window is held by reference and has to outlive the task.
  inBackground(tasks_, "checkout.fetchCategories", [search, self = Self(self_), &window = window_, logger = logger_] {
    auto fetched = search->FetchCategories(qb::Context::Background());
    if (!fetched) {
      logger.Error("failed to fetch categories", {{"error", fetched.error()}});
      window.RequestRedraw();
      return;
    }
    std::vector<checkout::CheckoutCategory> categories{allProductsEntry()};
    categories.insert(categories.end(), fetched->begin(), fetched->end());
    onFrame(window, self, [categories = std::move(categories)](CheckoutPanel& panel) {
      panel.feed_->stageCategories(categories);
      // A sync ends by calling fetchCategories, so this search is also what brings newly synced
      // products into the list.
      panel.doSearchCurrent();
    });
  });
}

void CheckoutPanel::syncCheckoutProducts() {
  std::shared_ptr<checkout::SearchService> search = module_->Search();
  if (!search) return;
  // One sync at a time, whether the frame, the timer or a visit asks.
  if (!feed_->beginSync()) return;
  window_.RequestRedraw();
  const bool started = inBackground(
      tasks_, "checkout.syncProducts",
      [search, feed = feed_, self = Self(self_), &window = window_, &clock = clock_, logger = logger_] {
        auto [ctx, cancel] = qb::WithTimeout(qb::Context::Background(), kSyncTimeout);
        // Stays empty when the sync fails, and endSync then keeps the time of the last good one.
        std::optional<clock::SystemTime> syncedAt;
        if (Status synced = search->SyncProducts(ctx); !synced) {
          logger.Error("failed to sync checkout products", {{"error", synced.error()}});
        } else {
          logger.Info("checkout products synced", {{"count", search->ProductCount(ctx)}});
          syncedAt = clock.Now();
        }
        cancel();
        // Called straight from the task, not through onFrame, which would skip it once the panel
        // is gone and leave the sync marked as running.
        feed->endSync(syncedAt);
        // Runs after a failed sync too: the categories are read again and the current search
        // repeated either way.
        onFrame(window, self, [](CheckoutPanel& panel) { panel.fetchCategories(); });
      });
  // beginSync has already marked a sync as running. With no task to end it, every later request
  // would be turned away.
  if (!started) feed_->endSync(std::nullopt);
}

// Hands nothing back to the panel: the customers stay in the service, and a failure is only
// logged.
void CheckoutPanel::preloadCustomers() {
  std::shared_ptr<checkout::CustomerService> customers = module_->Customers();
  if (!customers) return;
  inBackground(tasks_, "checkout.preloadCustomers", [customers, logger = logger_] {
    auto [ctx, cancel] = qb::WithTimeout(qb::Context::Background(), kPreloadTimeout);
    if (Status loaded = customers->LoadCustomers(ctx); !loaded) {
      logger.Warn("failed to preload checkout customers", {{"error", loaded.error()}});
    } else {
      logger.Info("checkout customers preloaded", {{"count", customers->CustomerCount()}});
    }
    cancel();
  });
}

// Restarting replaces the timer, so two chains of refreshes never run side by side. armAutoRefresh
// takes refreshMu_ itself and is therefore called after the locked scope has closed.
void CheckoutPanel::startAutoRefresh() {
  clock::Timer previous;
  {
    std::lock_guard lock(refreshMu_);
    previous = std::exchange(refreshTimer_, {});
    autoRefreshOn_ = true;
  }
  previous.Stop();
  armAutoRefresh();
}

// The timer fires once, and its callback arms the next one. The flag is read and the timer stored
// under one lock, so StopAutoRefresh either finds the new timer or has cleared the flag before it
// could be armed.
void CheckoutPanel::armAutoRefresh() {
  std::lock_guard lock(refreshMu_);
  if (!autoRefreshOn_) return;
  refreshTimer_ = clock_.AfterFunc(kAutoRefresh, [this] {
    syncCheckoutProducts();
    armAutoRefresh();
  });
}

void CheckoutPanel::StopAutoRefresh() {
  clock::Timer timer;
  {
    std::lock_guard lock(refreshMu_);
    autoRefreshOn_ = false;
    timer = std::exchange(refreshTimer_, {});
  }
  // Waits without the lock: a callback already running needs refreshMu_ in armAutoRefresh, and
  // waiting while holding it would deadlock. The flag was cleared first, so that callback cannot
  // arm another timer.
  timer.StopAndWait();
}

void CheckoutPanel::triggerDebouncedSearch(std::string text) {
  feed_->setBarcodeMiss("");
  searchTimer_.Stop();
  // Taken at the keystroke, not when the timer fires. A category click within the 300 ms takes a
  // newer generation, and the timer's search then finds itself stale and starts nothing.
  const std::uint64_t generation = feed_->nextGeneration();
  searchTimer_ = clock_.AfterFunc(kSearchDebounce, [this, text = std::move(text), generation] {
    doSearchGeneration(text, generation);
  });
}

// Shared by the debounce, the clear button's path, a visit and the category reload. A stale
// generation returns before startSearch, so it cannot overwrite the inputs of the newer search.
void CheckoutPanel::doSearchGeneration(std::string text, std::uint64_t generation) {
  text = std::string(TrimSpace(text));
  std::shared_ptr<checkout::SearchService> search = module_->Search();
  if (!search || !feed_->isCurrent(generation)) return;
  const std::string category = feed_->startSearch(text);
  window_.RequestRedraw();
  const bool started = inBackground(
      tasks_, "checkout.browse", [search, text, category, generation, self = Self(self_), &window = window_] {
        auto found = search->Browse(qb::Context::Background(), text, category);
        onFrame(window, self, [found = std::move(found), generation](CheckoutPanel& panel) {
          // Checked again because browses can end out of order: if "co" ends after "cola" has
          // started, its results are dropped here.
          if (!panel.feed_->isCurrent(generation)) return;
          if (found) {
            panel.feed_->stageResults(*found, "");
          } else {
            panel.feed_->stageResults({}, found.error().Message());
          }
        });
      });
  // startSearch has already begun this search, so it needs an outcome even though no task will
  // deliver one.
  if (!started) feed_->stageResults({}, "background task not started");
}

void CheckoutPanel::doSearchCurrent() { doSearchGeneration(feed_->searchInputs().first, feed_->nextGeneration()); }

void CheckoutPanel::clearProductSearch() {
  searchTimer_.Stop();
  searchTimer_ = {};
  searchField_.Editor.SetText("");
  viewMode_ = ViewMode::kCategory;
  selectedResultIdx_ = -1;
  highlightedFor_.clear();
  feed_->setBarcodeMiss("");
  feed_->setSearchErr("");
  focusSearchField_ = true;
  // The new generation also discards a browse still in flight, so old results cannot come back
  // after the clear. The category position is left alone, and the empty text lists that category
  // again.
  doSearchGeneration("", feed_->nextGeneration());
  window_.RequestRedraw();
}

void CheckoutPanel::handleSearchSubmit() {
  std::string text(TrimSpace(searchField_.Text()));
  // A scan while a payment runs looks nothing up: the sale is being paid.
  if (text.empty() || paymentFlow_->active()) return;
  // A scanner may type the next code before this one's lookup ends: each
  // code starts on an empty field, so that every submit carries its own.
  searchField_.Editor.SetText("");
  tryScanThenSearch(std::move(text));
}

// Tries the text as a barcode, then falls back to the highlighted result, then to a normal browse
// staged as a miss. "111" finds a product by its code and queues it; a code that finds nothing,
// with no highlight, ends in stageMiss.
void CheckoutPanel::tryScanThenSearch(std::string text) {
  std::shared_ptr<checkout::SearchService> search = module_->Search();
  if (!search) return;
  const std::string category = feed_->startSearch(text);
  const std::uint64_t generation = feed_->nextGeneration();
  window_.RequestRedraw();
  // Only the text the highlight was made for may take it.
  std::optional<checkout::SearchResult> highlighted;
  if (selectedResultIdx_ >= 0 && static_cast<std::size_t>(selectedResultIdx_) < results_.size() &&
      highlightedFor_ == text) {
    // Copied now, since drainStaged may replace results_ while the lookup runs in the background.
    highlighted = results_[static_cast<std::size_t>(selectedResultIdx_)];
  }
  auto lookup = [search, text, category, generation, highlighted, self = Self(self_), &window = window_] {
    std::optional<checkout::SearchResult> product;
    {
      auto [ctx, cancel] = qb::WithTimeout(qb::Context::Background(), kLookupTimeout);
      // A failed lookup counts as not found.
      if (auto found = search->LookupBarcode(ctx, text); found && found->has_value()) product = **found;
      cancel();
    }
    if (!product) product = highlighted;
    if (product) {
      // Every product found is added, whatever searched since.
      onFrame(window, self, [product = *product, generation](CheckoutPanel& panel) {
        panel.feed_->queueScan(product);
        // An older scan still adds its product but must not end the loading state of a newer
        // search.
        if (panel.feed_->isCurrent(generation)) panel.feed_->endLookup();
      });
      return;
    }
    auto found = search->Browse(qb::Context::Background(), text, category);
    onFrame(window, self, [found = std::move(found), text, generation](CheckoutPanel& panel) {
      if (!panel.feed_->isCurrent(generation)) return;
      if (found) {
        panel.feed_->stageMiss(text, *found, "");
      } else {
        panel.feed_->stageMiss(text, {}, found.error().Message());
      }
    });
  };
  if (!inBackground(lookups_, "checkout.barcodeLookup", std::move(lookup))) {
    feed_->stageResults({}, "background task not started");
  }
}

void CheckoutPanel::drainStaged() {
  CatalogueFeed::Staged staged = feed_->takeStaged();
  if (staged.categories) {
    categories_ = std::move(*staged.categories);
    categoryBtns_.Reset(categories_.size());
    // A position past the end of the new list falls back to 0, as would a negative one, which the
    // cast turns into a huge value.
    if (static_cast<std::size_t>(activeCategoryIdx_) >= categories_.size()) activeCategoryIdx_ = 0;
    // The same position may now hold another category, so the filter is derived again from the new
    // list.
    feed_->setCategoryInput(activeCategoryID());
  }
  // A staged empty list is still a value and clears the cards; only an absent one leaves them as
  // they are.
  if (staged.results) {
    results_ = std::move(*staged.results);
    resultBtns_.Reset(results_.size());
    // Clamps to the last result: position 5 of 3 results becomes 2, and an empty list gives -1, no
    // selection.
    selectedResultIdx_ = std::min(selectedResultIdx_, static_cast<int>(results_.size()) - 1);
  }
}

void CheckoutPanel::setScanFlash(std::string text) {
  scanFlash_ = std::move(text);
  // Uses the steady clock, so a change of the system time neither shortens nor prolongs the flash.
  // A second flash replaces the text and starts the 2.5 s anew.
  scanFlashUntil_ = clock_.SteadyNow() + kScanFlash;
  window_.RequestRedraw();
}

}  // namespace qb::register_panel
