#pragma once

#include <string>
#include <utility>
#include <vector>

#include "internal/ui/panels/checkout/checkout_panel.h"

namespace qb::checkout_panel {

// What the register's tests, its gallery scenes and its benchmark read and
// set of the screen's state.
struct CheckoutPanelProbe {
  static CatalogueFeed& Feed(CheckoutPanel& p) { return *p.feed_; }
  static components::TextField& SearchField(CheckoutPanel& p) { return p.searchField_; }
  static const std::vector<checkout::CheckoutCategory>& Categories(CheckoutPanel& p) { return p.categories_; }
  static const std::vector<checkout::SearchResult>& Results(CheckoutPanel& p) { return p.results_; }
  static int ActiveCategory(CheckoutPanel& p) { return p.activeCategoryIdx_; }
  static int Highlighted(CheckoutPanel& p) { return p.selectedResultIdx_; }
  static void Highlight(CheckoutPanel& p, int index) { p.selectedResultIdx_ = index; }
  static bool Searching(CheckoutPanel& p) { return p.viewMode_ == CheckoutPanel::ViewMode::kSearch; }
  static toolkit::Clickable* CategoryButton(CheckoutPanel& p, int i) { return p.categoryBtns_.At(i); }
  static toolkit::Clickable* ResultButton(CheckoutPanel& p, int i) { return p.resultBtns_.At(i); }
  static toolkit::Clickable& RefreshButton(CheckoutPanel& p) { return p.refreshBtn_; }
  static void SetScanFlash(CheckoutPanel& p, std::string text) { p.setScanFlash(std::move(text)); }
  static std::vector<checkout::SearchResult> TakeScans(CheckoutPanel& p) { return p.feed_->takeScans(); }
  // The first frame's work counts as done: nothing is fetched or synced.
  static void SkipFirstFrameWork(CheckoutPanel& p) { p.categoriesLoaded_ = p.productsSynced_ = true; }
  // Shows `categories` behind "All products" and `results`, as a fetch and a
  // browse would have staged them.
  static void Show(CheckoutPanel& p, std::vector<checkout::CheckoutCategory> categories,
                   std::vector<checkout::SearchResult> results) {
    categories.insert(categories.begin(), {.ID = 0, .Name = "All products", .Slug = "all", .ChildIDs = {}});
    p.feed_->stageCategories(std::move(categories));
    p.feed_->stageResults(std::move(results), "");
    p.drainStaged();
  }
};

}  // namespace qb::checkout_panel
