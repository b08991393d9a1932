/*
 * Runs the inventory lookup from the frame loop. Layout takes a finished outcome, starts a pending
 * load, reads input and then draws, so the page shows the state those steps left. Filter clicks,
 * the refresh button and text changes end in doSearch, which hands searches_ to StartLookup;
 * applyOutcome later takes the result from the same object.
 */
#include "internal/ui/panels/lookups/inventory_panel.h"

#include <fmt/format.h>

#include "internal/modules/checkout/module.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/urlx/escape.h"

namespace qb::lookups_panel {

namespace {

constexpr int kMaxProducts = 50;

// The filter value is one of the screen's own constants, sent as it is.
std::string InventoryPath(std::string_view storeSegment, std::string_view query, std::string_view stockStatus) {
  std::string path = fmt::format("/v1/api/inventory/store/{}/?page_size={}", storeSegment, kMaxProducts);
  if (!query.empty()) path += "&query=" + urlx::QueryEscape(query);
  // The "All" filter has an empty value and adds no parameter, while "cola" with low stock ends in
  // "page_size=50&query=cola&stock_status=low_stock".
  if (!stockStatus.empty()) path += fmt::format("&stock_status={}", stockStatus);
  return path;
}

}  // namespace

InventoryPanel::InventoryPanel(std::shared_ptr<checkout::Module> module, screen_kit::LookupHost host,
                               logging::Logger logger)
    : module_(std::move(module)), host_(host), logger_(std::move(logger)) {
  searchField_.Hint = "Search products...";
  searchField_.Editor.SetSingleLine(true);
  scrollList_.SetAxis(toolkit::Axis::kVertical);
}

toolkit::Dimensions InventoryPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  applyOutcome();
  // The exchange clears the flag, so one request to refresh starts one search. lastQuery_ is left
  // alone, so unchanged field text doesn't set off a second search in handleInput.
  if (std::exchange(needsLoad_, false)) doSearch("");
  handleInput(ctx);
  return layoutPage(ctx, theme);
}

void InventoryPanel::handleInput(const toolkit::Context& ctx) {
  for (std::size_t i = 0; i < kFilters; ++i) {
    if (!filterBtns_[i].Clicked(ctx)) continue;
    stockFilter_ = std::string(filterValues_[i]);
    doSearch(lastQuery_);
  }
  if (refreshBtn_.Clicked(ctx)) doSearch(lastQuery_);
  if (std::string query = screen_kit::TrimmedSearch(searchField_); query != lastQuery_) {
    // Must be updated here, or the same text would differ again at the next frame and start
    // another search.
    lastQuery_ = std::move(query);
    doSearch(lastQuery_);
  }
}

void InventoryPanel::applyOutcome() {
  std::optional<screen_kit::LookupOutcome<std::vector<invProduct>>> outcome = searches_->Take();
  if (!outcome) return;
  loading_ = false;
  if (*outcome) {
    products_ = std::move(**outcome);
  } else {
    // products_ isn't touched on failure, so the earlier rows remain available beside the error.
    errorMsg_ = std::move(outcome->error());
  }
}

void InventoryPanel::doSearch(std::string text) {
  loading_ = true;
  errorMsg_.clear();
  screen_kit::StartLookup(
      searches_, host_, logger_, module_ ? module_->Auth() : nullptr,
      {.task = "inventory.doSearch", .failurePrefix = "Search failed: ", .list = "inventory"},
      [text = std::move(text), filter = stockFilter_](std::string_view store) {
        return InventoryPath(store, text, filter);
      },
      ReadInventoryReply);
}

std::shared_ptr<InventoryPanel> NewInventoryPanel(std::shared_ptr<checkout::Module> module, screen_kit::LookupHost host,
                                                  logging::Logger logger) {
  return std::make_shared<InventoryPanel>(std::move(module), host, std::move(logger));
}

}  // namespace qb::lookups_panel
