/*
 * Runs the customers screen one frame at a time. Layout takes in a finished load, starts one if
 * the panel is marked as not loaded, handles input, and then draws the list or the detail view.
 * Loads go out through StartLookup and come back through loads_, which is polled in each frame, so
 * the panel's fields change during a frame and not from the load's own task.
 */
#include "internal/ui/panels/lookups/customers_panel.h"

#include <fmt/format.h>

#include "internal/modules/auth/module.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"
#include "internal/ui/panels/screen_kit/lookup_widgets.h"
#include "internal/urlx/escape.h"

namespace qb::lookups_panel {

namespace {

std::string CustomersPath(std::string_view storeSegment, int page, std::string_view search) {
  // The search text is escaped here, but the store segment is inserted as given and must arrive
  // escaped.
  std::string path = fmt::format("/v1/api/stores/{}/customers/?page_size={}&page={}", storeSegment,
                                 CustomersPanel::kPageSize, page);
  if (!search.empty()) path += "&search=" + urlx::QueryEscape(search);
  return path;
}

}  // namespace

CustomersPanel::CustomersPanel(std::shared_ptr<auth::Module> auth, screen_kit::LookupHost host, logging::Logger logger)
    : auth_(std::move(auth)), host_(host), logger_(std::move(logger)) {
  searchField_.Hint = "Search by name or phone...";
  searchField_.Editor.SetSingleLine(true);
  scrollList_.SetAxis(toolkit::Axis::kVertical);
}

void CustomersPanel::Refresh() {
  // This just marks the state. If a load is still running, Layout waits for its outcome before it
  // starts the new one.
  loaded_ = false;
  page_ = 1;
  view_ = "list";
}

// Rounds up: 40 customers make 2 pages, 41 make 3, and none make 0.
int CustomersPanel::pageCount() const { return static_cast<int>((totalCount_ + kPageSize - 1) / kPageSize); }

toolkit::Dimensions CustomersPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Comes first because it clears loading_: a reload that was waiting for the old load can then
  // start in this same frame.
  applyOutcome();
  if (!loaded_ && !loading_) {
    // Set when the load starts, not when it succeeds; otherwise a failed load would be repeated in
    // each frame.
    loaded_ = true;
    loadCustomers();
  }
  handleInput(ctx);
  return view_ == "detail" ? layoutDetail(ctx, theme) : layoutList(ctx, theme);
}

void CustomersPanel::handleInput(const toolkit::Context& ctx) {
  // The trimmed text is compared, so typing spaces at either end starts no load.
  if (std::string query = screen_kit::TrimmedSearch(searchField_); query != lastQuery_) {
    lastQuery_ = std::move(query);
    page_ = 1;
    loadCustomers();
  }
  if (backBtn_.Clicked(ctx)) {
    view_ = "list";
    selectedCustomer_.reset();
  }
  if (refreshBtn_.Clicked(ctx)) loadCustomers();
  // Ignored while a load runs, unlike the list's refresh above, which starts another that replaces
  // it.
  if (detailRefreshBtn_.Clicked(ctx) && selectedCustomer_ && !loading_) loadCustomers();
  for (std::size_t i = 0; i < customers_.size(); ++i) {
    toolkit::Clickable* row = customerBtns_.At(static_cast<int>(i));
    if (row != nullptr && row->Clicked(ctx)) {
      // A copy, so the detail view survives customers_ being replaced by the next load.
      selectedCustomer_ = customers_[i];
      view_ = "detail";
    }
  }
  if (prevBtn_.Clicked(ctx) && page_ > 1) {
    --page_;
    loadCustomers();
  }
  // With 21 customers, page 1 passes (20 < 21) and page 2 does not (40 < 21). The product is
  // computed in 64 bits, like the total.
  if (nextBtn_.Clicked(ctx) && static_cast<std::int64_t>(page_) * kPageSize < totalCount_) {
    ++page_;
    loadCustomers();
  }
}

void CustomersPanel::applyOutcome() {
  std::optional<screen_kit::LookupOutcome<CustomerPage>> outcome = loads_->Take();
  if (!outcome) return;
  loading_ = false;
  if (!*outcome) {
    errorMsg_ = std::move(outcome->error());
    // The rows and total of the last good load stay, and the message is shown with them.
    return;
  }
  customers_ = std::move((*outcome)->results);
  totalCount_ = (*outcome)->count;
  customerBtns_.Reset(customers_.size());
  // An open detail view picks up the new data for its ID. If the customer is not on this page, the
  // older copy stays.
  if (!selectedCustomer_) return;
  for (const Customer& customer : customers_) {
    if (customer.ID == selectedCustomer_->ID) selectedCustomer_ = customer;
  }
}

void CustomersPanel::loadCustomers() {
  loading_ = true;
  errorMsg_.clear();
  // The path is built from copies of the page and search text, so later typing or paging cannot
  // change a load already started.
  screen_kit::StartLookup(
      loads_, host_, logger_, auth_,
      {.task = "customers.loadCustomers", .failurePrefix = "Failed to load customers: ", .list = "customers"},
      [page = page_, search = lastQuery_](std::string_view store) { return CustomersPath(store, page, search); },
      ReadCustomerPage);
}

std::shared_ptr<CustomersPanel> NewCustomersPanel(std::shared_ptr<auth::Module> auth, screen_kit::LookupHost host,
                                                  logging::Logger logger) {
  return std::make_shared<CustomersPanel>(std::move(auth), host, std::move(logger));
}

}  // namespace qb::lookups_panel
