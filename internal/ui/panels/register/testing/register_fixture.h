#pragma once

// The register's tests run over the real checkout module: the fake backend
// serves the catalogue, which the engine's own sync stores in a migrated
// SQLite file; the headless driver draws the frames, its steady clock runs
// the screen's timers, and background work waits until the test runs it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "internal/config/provider.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/testing/module_fixture.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/register/testing/probe.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::register_panel::testing {

using connect::testing::Json;
using Probe = CheckoutPanelProbe;

// The headless window a test opens the register in; idle, its first frame
// starts nothing.
struct RegisterWindow {
  toolkit::Point sizeDp{1280, 800};
  float density = 1;
  bool idle = false;
  // The configuration the screen reads; none by default.
  std::shared_ptr<const config::Provider> cfg;
};

// The register's share of the small windows a till runs in: the window less
// the sidebar (on its rail or expanded), its 1 dp rule and the register's
// 16 dp inset.
struct SmallWindow {
  const char* name;
  toolkit::Point sizeDp;
};
inline constexpr SmallWindow kSmallWindows[] = {{"1024 x 768, sidebar on its rail", {1024 - 65 - 32, 768 - 32}},
                                                {"1024 x 768, sidebar expanded", {1024 - 273 - 32, 768 - 32}},
                                                {"1280 x 800, sidebar expanded", {1280 - 273 - 32, 800 - 32}}};

class RegisterTest : public checkout::testing::ModuleTest {
 protected:
  static constexpr const char* kInventoryPath = "/v1/api/inventory/store/42/";
  // What the payment wizard loads and searches at store 42.
  static constexpr const char* kMethodsPath = "/v1/api/payment-methods/store/42/";
  static constexpr const char* kChannelsPath = "/v1/api/fulfillment/42/channels/";
  static constexpr const char* kCheckoutCustomersPath = "/v1/api/customers/42/checkout/";
  // Cash and card, and store credit, which has no amount field.
  static constexpr const char* kCashCreditCard =
      R"([{"id": 1, "name": "Cash", "is_active": true, "type": {"id": 1, "code": "cash", "is_active": true}},
          {"id": 2, "name": "Credit", "is_active": true, "type": {"id": 2, "code": "store_credit", "is_active": true}},
          {"id": 3, "name": "Card", "is_active": true, "type": {"id": 3, "code": "card", "is_active": true}}])";

  void SetUp() override {
    ModuleTest::SetUp();
    server_->Script("GET", kCheckoutCustomersPath, {Json(200, "[]")});
    // What the engine's own loops and the sign-out at the end ask for.
    server_->Script("GET", "/v1/api/orders/42/voids/", {Json(200, "[]")});
    server_->Script("DELETE", "/v1/api/auth/sessions/current/", {fakes::Reply{.status = 204}});
    ServeInventory("");
    SelectStore();
    Build();
    BeforeStart(*module_);
    ASSERT_TRUE(module_->Start(ctx_));
  }
  void TearDown() override {
    panel_.reset();
    ModuleTest::TearDown();
  }
  // What a test gives the checkout module between its Init and its Start.
  virtual void BeforeStart(checkout::Module&) {}
  // The backend's inventory search answers with these items, after `delay`.
  void ServeInventory(const std::string& items, std::chrono::milliseconds delay = {}) {
    fakes::Reply reply = Json(200, R"({"results":[)" + items + "]}");
    reply.delay = delay;
    server_->Script("GET", kInventoryPath, {reply});
  }
  // The product's option groups as the catalogue sync stores them.
  void StoreOptions(const std::string& productID, const std::string& json) {
    ASSERT_TRUE(db_->Exec(ctx_,
                          "INSERT INTO checkout_product_options (product_id, options_json, synced_at) "
                          "VALUES (?, ?, '2026-01-01 00:00:00')",
                          productID, json));
  }
  // The inventory lookups that reached the backend, by the code each asked for.
  std::vector<std::string> InventoryQueries() const {
    std::vector<std::string> codes;
    for (const fakes::RecordedRequest& request : RequestsTo(kInventoryPath)) {
      const std::string& q = request.query;
      const std::size_t at = q.find("query=");
      codes.push_back(q.substr(at + 6, q.find('&', at) - at - 6));
    }
    return codes;
  }

  // The register in a headless window, its first frame drawn and what that
  // started run to the end.
  void Open(RegisterWindow window = {}) {
    driver_ = toolkit::testing::Headless::New({.sizeDp = window.sizeDp, .density = window.density});
    panel_ = NewCheckoutPanel(module_, {.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
                              log_.Logger(), window.cfg);
    if (window.idle) Probe::SkipFirstFrameWork(*panel_);
    Settle();
  }
  void Frame() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { panel_->Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Runs the held work and draws frames until no work is left.
  void Settle() {
    for (int round = 0; round < 100; ++round) {
      Frame();
      std::vector<clock::Task> work = held_.Take();
      if (work.empty()) return;
      for (clock::Task& task : work) task();
    }
    FAIL() << "the register never settled";
  }
  // Frames until none is due now: what is left are timed ones.
  void Rest() {
    for (int i = 0; i < 10 && driver_->NextFrame() && *driver_->NextFrame() <= driver_->Steady().SteadyNow(); ++i) {
      Frame();
    }
  }
  // The debounce's pause, then what the search started.
  void Pause() {
    driver_->Steady().Advance(std::chrono::milliseconds(300));
    Settle();
  }
  // Types into the focused editor and draws the frame that takes it.
  void Type(const std::string& text) {
    driver_->Text(text);
    Frame();
  }
  void Press(toolkit::Key key) {
    driver_->Key(key);
    Frame();
  }
  void ClickArea(const void* owner) {
    for (const auto& area : driver_->Record().areas) {
      if (area.owner != owner || area.rect.Empty()) continue;
      driver_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
      return;
    }
    ADD_FAILURE() << "not drawn";
  }
  void ClickOn(std::string_view description) {
    for (const auto& area : driver_->Record().areas) {
      if (area.description == description) return ClickArea(area.owner);
    }
    ADD_FAILURE() << "no area " << description;
  }
  bool Shows(std::string_view text) const {
    const auto& items = driver_->Record().items;
    return std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text == text;
    });
  }
  // The last text drawn so; none when it was not drawn.
  const toolkit::DrawnItem* DrawnText(std::string_view text) const {
    const toolkit::DrawnItem* found = nullptr;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) found = &item;
    }
    return found;
  }
  // The text at the right end of the row that starts with `label`.
  std::string RowValue(std::string_view label) const {
    const toolkit::DrawnItem* start = DrawnText(label);
    if (start == nullptr) return "";
    const int middle = (start->rect.y0 + start->rect.y1) / 2;
    const toolkit::DrawnItem* value = nullptr;
    for (const toolkit::DrawnItem& item : driver_->Record().items) {
      if (item.kind != toolkit::DrawnItem::Kind::kText || item.rect.y0 > middle || item.rect.y1 < middle ||
          item.rect.x0 <= start->rect.x1) {
        continue;
      }
      if (value == nullptr || item.rect.x0 > value->rect.x0) value = &item;
    }
    return value == nullptr ? "" : value->text;
  }
  // The names on the product cards, in order.
  std::vector<std::string> Cards() {
    std::vector<std::string> names;
    for (const checkout::SearchResult& r : Probe::Results(*panel_)) names.push_back(r.Name);
    return names;
  }
  // What was rung up: the cart's lines as "product×quantity", in cart
  // order; the cart is empty afterwards.
  std::vector<std::string> TakeRung() {
    std::vector<std::string> lines;
    for (const checkout::CartItem& line : module_->Cart()->Items()) {
      lines.push_back(line.ProductID + "×" + line.Quantity.String());
    }
    module_->Cart()->Clear();
    return lines;
  }

  // Background work held for the test to run, in whatever order it likes.
  shell::testing::HeldTasks held_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::shared_ptr<CheckoutPanel> panel_;
};

}  // namespace qb::register_panel::testing
