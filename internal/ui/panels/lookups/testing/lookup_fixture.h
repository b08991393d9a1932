/*
 * Drives the two lookup screens frame by frame without a real window. A test points screen_ at a
 * panel, draws it, clicks or types through the references the probes return, and calls Finish to
 * let the waiting requests run and to draw their outcome. Until then the panel stays in its
 * loading state, which a test can look at through the probes.
 */
#pragma once

// The customers and inventory screens over the real sign-in and checkout
// modules and the fake backend; their requests wait in the held runner until
// the test runs them, in any order.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/ui/panels/lookups/customers_panel.h"
#include "internal/ui/panels/lookups/inventory_panel.h"
#include "internal/ui/panels/register/testing/register_fixture.h"

namespace qb::lookups_panel {

// The references lead to the panel's own members, so they follow later changes and last as long as
// the panel; Loading and Page return copies of the moment.
struct CustomersPanelProbe {
  static components::TextField& Search(CustomersPanel& p) { return p.searchField_; }
  static bool Loading(const CustomersPanel& p) { return p.loading_; }
  static int Page(const CustomersPanel& p) { return p.page_; }
  static const std::string& View(const CustomersPanel& p) { return p.view_; }
  static const std::vector<Customer>& Rows(const CustomersPanel& p) { return p.customers_; }
  static const std::optional<Customer>& Selected(const CustomersPanel& p) { return p.selectedCustomer_; }
  static toolkit::Clickable* Row(CustomersPanel& p, int i) { return p.customerBtns_.At(i); }
  static toolkit::Clickable& Prev(CustomersPanel& p) { return p.prevBtn_; }
  static toolkit::Clickable& Next(CustomersPanel& p) { return p.nextBtn_; }
  static toolkit::Clickable& Back(CustomersPanel& p) { return p.backBtn_; }
  static toolkit::Clickable& ListRefresh(CustomersPanel& p) { return p.refreshBtn_; }
  static toolkit::Clickable& DetailRefresh(CustomersPanel& p) { return p.detailRefreshBtn_; }
};

struct InventoryPanelProbe {
  static components::TextField& Search(InventoryPanel& p) { return p.searchField_; }
  static bool Loading(const InventoryPanel& p) { return p.loading_; }
  static const std::vector<invProduct>& Rows(const InventoryPanel& p) { return p.products_; }
  // `i` counts as layoutFilters draws the pills, from 0 to 3.
  static toolkit::Clickable& Pill(InventoryPanel& p, std::size_t i) { return p.filterBtns_[i]; }
  static toolkit::Clickable& Refresh(InventoryPanel& p) { return p.refreshBtn_; }
};

namespace testing {

using connect::testing::Json;

class LookupTest : public register_panel::testing::RegisterTest {
 protected:
  static constexpr const char* kCustomersPath = "/v1/api/stores/42/customers/";

  void SetUp() override {
    register_panel::testing::RegisterTest::SetUp();
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1280, 800}, .density = 1});
  }
  // screen_ does not own its panel, so it is cleared before the base class takes the rest down.
  void TearDown() override {
    screen_ = nullptr;
    register_panel::testing::RegisterTest::TearDown();
  }

  screen_kit::LookupHost Host() { return {.window = driver_.get(), .tasks = &held_}; }
  // Draws one frame of the screen under test.
  void Draw() {
    // A failed ASSERT leaves Draw alone; the calling test goes on.
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { screen_->Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Runs the requests held, oldest first, then draws.
  void Finish() {
    // Take is called once, before the first task runs.
    for (clock::Task& task : held_.Take()) task();
    Draw();
  }
  // The raw queries that reached `path`, in order.
  std::vector<std::string> QueriesTo(const std::string& path) const {
    std::vector<std::string> queries;
    for (const fakes::RecordedRequest& request : RequestsTo(path)) queries.push_back(request.query);
    return queries;
  }
  void Click(const toolkit::Clickable& button) {
    // The button is found by its address, so `button` must be the panel's own object and not a
    // copy.
    ClickArea(&button);
    Draw();
  }

  // Must be set before the first Draw, which uses it unchecked.
  shell::Panel* screen_ = nullptr;
};

}  // namespace testing
}  // namespace qb::lookups_panel
