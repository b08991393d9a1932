/*
 * Builds the whole window over a real store, bus and configuration, with a headless driver in
 * place of the screen, and checks which screens, services and event handlers each set of modules
 * brings. A test makes a window from a few flags, publishes on the bus or clicks at recorded
 * positions, draws frames and then reads the window's state or the texts of the last frame. Events
 * cross from the bus's worker to the window and take effect in a frame, so the order is publish,
 * drain, draw, check. A test that makes several windows stops the bus before it releases the old
 * one.
 */
#include "internal/ui/compose/new_app_window.h"
#include "internal/ui/compose/sign_in_effects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "internal/config/load.h"
#include "internal/config/provider.h"
#include "internal/config/testing/forwarding.h"
#include "internal/fsx/files.h"
#include "internal/events/in_memory_bus.h"
#include "internal/events/topic.h"
#include "internal/httpx/client.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/modules/updater/topics.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/compose/local_api.h"
#include "internal/ui/dashboard/dashboard.h"
#include "internal/config/file_provider.h"
#include "internal/platform/key_store.h"
#include "internal/ui/panels/duties/panel.h"
#include "internal/ui/panels/hardware/card_reader_panel.h"
#include "internal/ui/panels/hardware/scale_panel.h"
#include "internal/ui/panels/incoming/incoming_banner.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/lookups/customers_panel.h"
#include "internal/ui/panels/lookups/inventory_panel.h"
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"
#include "internal/ui/panels/orders/orders_panel.h"
#include "internal/ui/panels/print/history/history_panel.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/shipping/shipping_panel.h"
#include "internal/ui/panels/print/printers/printers_panel.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/settings/checkout_settings_panel.h"
#include "internal/ui/panels/settings/settings_panel.h"
#include "internal/ui/panels/tabs/saved_tabs_panel.h"
#include "internal/ui/panels/till/till_panel.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/placeholder.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/settings_rows.h"
#include "internal/ui/shell/theme/theme.h"
#include "internal/ui/compose/testing/headless_window.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::compose {
namespace {

using ::testing::ElementsAreArray;
using shell::UpdateBannerState;

using testing::HeadlessWindow;

// Which optional modules a test window gets; all flags off gives a window with just the required
// parts. readOnlyConfig wraps the configuration in a forwarding provider, which the window treats
// as one it cannot write.
struct Modules {
  bool connect = false, auth = false, checkout = false, incoming = false;
  bool readOnlyConfig = false;
};

// Holds what outlives a single window: the store, the configuration, the log, the sign-in state
// and the driver are shared by all windows a test makes, while the bus and the window are replaced
// between rounds. A remembered setting or a log line from one round is therefore still there in
// the next.
class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HOME points at the temporary directory before the configuration is loaded, so that paths
    // taken from it lead there and not into the home of whoever runs the tests.
    env_.Set("HOME", home_.path().string());
    auto opened = store::Open(home_.File("brenk.db"), logging::Discard());
    ASSERT_TRUE(opened) << opened.error().Message();
    db_ = std::move(*opened);
    // The tables must exist before a window is made, since its screens and settings rows work on
    // this store. A failed assertion in SetUp keeps the test body from running.
    ASSERT_TRUE(store::RunMigrations(Context::Background(), db_->DB(), logging::Discard()));
    auto loaded = config::Load(logging::Discard());
    ASSERT_TRUE(loaded) << loaded.error().Message();
    config_ = *loaded;
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1200, 800}});
    StartBus();
  }
  // Makes a fresh bus instead of restarting the stopped one, so the drain subscription has to be
  // made again each time. Handlers a test subscribed on the old bus are gone with it, and a window
  // made earlier stays tied to the old bus.
  void StartBus() {
    bus_ = events::NewInMemoryBus(1, 100, logging::Discard());
    ASSERT_TRUE(bus_->Start());
    events::Subscribe(*bus_, kDrained, [this](const Context&, const events::NoPayload&) {
      {
        // The count changes under the mutex and the wake-up follows after it is released, so the
        // waiting test does not wake just to block on the lock.
        std::lock_guard lock(drainMu_);
        ++drained_;
      }
      drainCv_.notify_all();
      return Ok();
    });
  }
  void TearDown() override {
    // Handlers reach the window: the bus ends first.
    bus_->Stop();
    window_.reset();
  }

  // Replaces the current window and returns its shell, a reference that is good until window_ is
  // reset or Make is called again. The cloud link and sign-in modules are made in any case because
  // the checkout module is built on them; the flags decide whether the window is told of them.
  // With checkout alone the engine has both, yet the window behaves as one without sign-in or
  // cloud link.
  shell::AppWindow& Make(Modules with) {
    auto connect = connect::NewModule();
    auto auth = auth::NewModule(state_);
    AppWindowConfig config{.Store = db_, .EventBus = bus_, .Config = config_, .Logger = log_.Logger(),
                           .Version = "1.2.3"};
    if (with.readOnlyConfig) config.Config = std::make_shared<config::testing::ForwardingProvider>(config_);
    if (with.connect) config.ConnectModule = connect;
    if (with.auth) config.AuthModule = auth;
    // checkout_ keeps the module so that a test can fill the same cart and tabs the window's
    // screens show. A later window made without checkout leaves the earlier module here.
    if (with.checkout) config.CheckoutModule = checkout_ = checkout::NewModule(auth, connect);
    if (with.incoming) config.IncomingOrdersModule = incoming_orders::NewModule();
    config.OnClose = [this] { ++closed_; };
    auto made = NewAppWindow(std::move(config), [this](const toolkit::WindowOptions&, shell::QuarnTheme& theme) {
      // The driver draws with its own registry of the same faces.
      theme.Toolkit.fonts = &driver_->Fonts();
      return Result<std::unique_ptr<HostWindow>>(std::make_unique<HeadlessWindow>(*driver_));
    });
    // An EXPECT, because the fatal ASSERT form returns without a value and cannot stand in a
    // function that returns a reference.
    EXPECT_TRUE(made) << made.error().Message();
    window_ = std::move(*made);
    return window_->App();
  }

  // Waits until the bus's one worker has handled what was published before.
  void Drain() {
    // The lock is taken before the count is read and the marker published. The handler needs the
    // same mutex, so it cannot count the marker until wait_for lets go of it, and the wake-up is
    // not lost. With one worker handling events in turn, the marker's arrival means the earlier
    // ones are done: seen is 3, the marker makes it 4, and the wait ends.
    std::unique_lock lock(drainMu_);
    const int seen = drained_;
    ASSERT_TRUE(events::Publish(*bus_, Context::Background(), kDrained));
    ASSERT_TRUE(drainCv_.wait_for(lock, std::chrono::seconds(30), [&] { return drained_ > seen; }));
  }
  // Delivers what the bus holds, then draws the frame that applies it.
  void Deliver() {
    Drain();
    Frame();
  }
  void Frame() {
    // One pass of the window's layout; the driver's record then describes this frame. A click
    // takes effect when a frame handles it, and that frame may already have drawn the old state,
    // which is why many tests draw a second one before they look.
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { window_->App().layoutFrame(ctx); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Compares the whole text of a drawn item, so "Sign" does not match "Sign in", and a label drawn
  // in two pieces is not found under its joined form.
  bool Shows(std::string_view text) const {
    const auto& items = driver_->Record().items;
    return std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text == text;
    });
  }
  // Looks the area up by its description in the last frame and clicks its middle: x from 100 to
  // 200 gives 150. The first match wins. Without a match the test is marked failed but goes on.
  // The click needs a following Frame to have an effect.
  void ClickOn(std::string_view what) {
    for (const auto& area : driver_->Record().areas) {
      if (area.description != what) continue;
      driver_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
      return;
    }
    ADD_FAILURE() << "no area " << what;
  }
  template <typename Payload>
  void Publish(const events::Topic<Payload>& topic, Payload payload) {
    // Returns once the event is accepted by the bus; its handlers run on the worker. Follow it
    // with Deliver, or with Drain and Frame, before checking the window.
    ASSERT_TRUE(events::Publish(*bus_, Context::Background(), topic, std::move(payload)));
  }
  void Publish(const events::Topic<events::NoPayload>& topic) {
    ASSERT_TRUE(events::Publish(*bus_, Context::Background(), topic));
  }

  testsupport::TempDir home_;
  testsupport::ScopedEnv env_;
  testsupport::CapturedLog log_;
  std::shared_ptr<store::SQLiteStore> db_;
  std::shared_ptr<config::Provider> config_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  // A topic of the tests' own, so the marker reaches no handler of the window.
  static constexpr events::Topic<events::NoPayload> kDrained{"test.drained"};
  std::shared_ptr<events::InMemoryBus> bus_;
  std::mutex drainMu_;
  std::condition_variable drainCv_;
  int drained_ = 0;
  // Handed to each sign-in module Make builds, so a test can sign someone in by setting the
  // session here, without going through the screens.
  std::shared_ptr<auth::AuthState> state_ = auth::NewAuthState();
  std::unique_ptr<ComposedWindow> window_;
  // The checkout module of the last window made with one.
  std::shared_ptr<checkout::Module> checkout_;
  // Counts the calls of OnClose over all windows of the test, to show that a repeated shutdown
  // reports the end once.
  int closed_ = 0;
};

TEST_F(ComposeTest, ModuleCombinationsRegisterTheirScreens) {
  struct Case {
    const char* name;
    Modules with;
  };
  const std::vector<Case> cases = {
      {"none", {}},
      {"all", {.connect = true, .auth = true, .checkout = true, .incoming = true}},
      {"all, read-only configuration",
       {.connect = true, .auth = true, .checkout = true, .incoming = true, .readOnlyConfig = true}},
      {"cloud link alone", {.connect = true}},
      {"sign-in alone", {.auth = true}},
      {"checkout alone", {.checkout = true}},
      {"online orders alone", {.incoming = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell::AppWindow& window = Make(c.with);
    std::vector<std::string> expected;
    for (const shell::ScreenInfo& screen : shell::kScreens) {
      const bool tabsOrOffline = screen.ID == "saved_tabs" || screen.ID == "offline_orders";
      // Open tabs and offline orders have no placeholder: without the checkout module they are
      // missing from the list altogether. The other screens of the table are expected in each
      // combination, as the real screen or as its placeholder, with the same ID and title.
      if (!tabsOrOffline || c.with.checkout) expected.push_back(std::string(screen.ID) + " " + std::string(screen.Title));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> registered;
    for (const auto& panel : window.Panels()) {
      // The dashboard is the real screen in every combination.
      if (panel->ID() == "dashboard") EXPECT_NE(dynamic_cast<dashboard::DashboardPanel*>(panel.get()), nullptr);
      registered.push_back(panel->ID() + " " + panel->Title());
    }
    EXPECT_THAT(registered, ElementsAreArray(expected));
    // With the sign-in module no screen is active at first; without it the dashboard is active
    // from the start, even though the mode choice is still drawn in front.
    EXPECT_EQ(window.activeID(), c.with.auth ? "" : "dashboard");
    // An unpaired till: the mode choice first, then the pairing with a cloud
    // link; without one it counts as paired.
    Frame();
    EXPECT_TRUE(Shows("Select mode"));
    ClickOn("Tools");
    Frame();
    Frame();
    EXPECT_FALSE(Shows("Select mode"));
    EXPECT_EQ(Shows("Welcome to Quarn Brenk"), c.with.connect);
    // The order matters: a handler still running on the worker may reach the window, so the bus
    // stops before the window goes. The next window then needs a running bus to subscribe to.
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

TEST_F(ComposeTest, TheOnlineOrderMonitorBringsTheIncomingOrdersScreen) {
  // The window's list owns the panels too, so the raw pointer a cast takes from the returned value
  // remains valid while the window lives.
  auto incomingScreen = [](shell::AppWindow& window) -> std::shared_ptr<shell::Panel> {
    for (const auto& panel : window.Panels()) {
      if (panel->ID() == "incoming_orders") return panel;
    }
    return nullptr;
  };
  {
    shell::AppWindow& window = Make({});
    ASSERT_NE(incomingScreen(window), nullptr);
    // The screen keeps its ID whether real or not, so its presence proves nothing; the cast to the
    // real type tells the two apart.
    EXPECT_EQ(dynamic_cast<incoming::Panel*>(incomingScreen(window).get()), nullptr) << "a placeholder without it";
  }
  bus_->Stop();
  window_.reset();
  StartBus();

  shell::AppWindow& window = Make({.incoming = true});
  ASSERT_NE(dynamic_cast<incoming::Panel*>(incomingScreen(window).get()), nullptr);
  Frame();
  ClickOn("Tools");
  Frame();
  Frame();
  window.switchPanel("incoming_orders");
  ASSERT_EQ(window.activeID(), "incoming_orders");
  // Its loads run on the window's tasks; the monitor here has no cloud link.
  EXPECT_TRUE(testsupport::Eventually([&] {
    Frame();
    return Shows("Not paired to a store");
  }));
  EXPECT_TRUE(Shows("Incoming Orders"));
}

// Without the order monitor there is no banner at all, so callers of IncomingBanner must expect
// null. With it, the banner's callback has to go through the window's ordinary switch: a direct
// change of the active screen would leave no history entry, and going back would not return to the
// screen shown before.
TEST_F(ComposeTest, TheIncomingOrdersBannerComesWithTheMonitorAndOpensItsScreenThroughTheHistory) {
  Make({});
  EXPECT_EQ(window_->IncomingBanner(), nullptr);
  bus_->Stop();
  window_.reset();
  StartBus();

  shell::AppWindow& window = Make({.incoming = true});
  incoming::IncomingBanner* banner = window_->IncomingBanner();
  ASSERT_NE(banner, nullptr);
  Frame();
  ClickOn("Tools");
  Frame();
  Frame();
  const std::string before = window.activeID();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(banner->OnOpenPanel);
  banner->OnOpenPanel();
  EXPECT_EQ(window.activeID(), "incoming_orders");
  ASSERT_GE(window.history().Entries().size(), 2u);
  EXPECT_EQ(window.history().Entries().back(), "incoming_orders");
  window.navigateBack();
  EXPECT_EQ(window.activeID(), before) << "recorded in the history";
}

TEST_F(ComposeTest, TheDashboardNavigatesTheWindow) {
  shell::AppWindow& window = Make({});
  std::shared_ptr<dashboard::DashboardPanel> dashboard;
  for (const auto& panel : window.Panels()) {
    // Found by type and not by ID, so a placeholder under the dashboard's ID would leave the
    // pointer null and fail the next line.
    if (auto real = std::dynamic_pointer_cast<dashboard::DashboardPanel>(panel)) dashboard = real;
  }
  ASSERT_NE(dashboard, nullptr);
  ASSERT_TRUE(dashboard->OnNavigate);
  dashboard->OnNavigate("printers");
  EXPECT_EQ(window.activeID(), "printers");
}

// With the checkout module the register is the "checkout" screen, and
// checkout mode opens on it; without, a placeholder keeps its place.
TEST_F(ComposeTest, TheRegisterIsTheCheckoutScreenWithTheCheckoutModule) {
  for (bool withCheckout : {false, true}) {
    SCOPED_TRACE(withCheckout);
    shell::AppWindow& window = Make({.checkout = withCheckout});
    std::shared_ptr<shell::Panel> screen;
    for (const auto& panel : window.Panels()) {
      if (panel->ID() == "checkout") screen = panel;
    }
    ASSERT_NE(screen, nullptr);
    // Compared with the flag in both directions: the real screen must be there with the module and
    // must not be there without it.
    EXPECT_EQ(dynamic_cast<register_panel::CheckoutPanel*>(screen.get()) != nullptr, withCheckout);
    Frame();
    ClickOn("Checkout");
    Frame();
    Frame();
    EXPECT_EQ(window.activeID(), "checkout");
    // Checkout mode opens the same screen ID in both rounds; the search field's hint tells whether
    // the register was drawn or the placeholder.
    EXPECT_EQ(Shows("Search products or scan barcode…"), withCheckout);
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

// With the checkout module the orders screen takes the placeholder's place
// under "orders" and draws its list when switched to.
TEST_F(ComposeTest, TheOrdersScreenComesWithTheCheckoutModule) {
  for (bool withCheckout : {false, true}) {
    SCOPED_TRACE(withCheckout);
    shell::AppWindow& window = Make({.checkout = withCheckout});
    std::shared_ptr<shell::Panel> screen;
    for (const auto& panel : window.Panels()) {
      if (panel->ID() == "orders") screen = panel;
    }
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->Title(), "Orders");
    EXPECT_EQ(dynamic_cast<orders_panel::OrdersPanel*>(screen.get()) != nullptr, withCheckout);
    // Checking for the placeholder as well rules out a third kind of panel under this ID, which
    // the check for the real screen alone would let through.
    EXPECT_EQ(dynamic_cast<shell::PlaceholderPanel*>(screen.get()) != nullptr, !withCheckout);
    Frame();
    ClickOn("Checkout");
    Frame();
    Frame();
    window.switchPanel("orders");
    Frame();
    Frame();
    EXPECT_EQ(window.activeID(), "orders");
    EXPECT_EQ(Shows("Review, reprint, and continue store transactions."), withCheckout);
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

// The offline orders screen stands in its place with the checkout module;
// opening a synced sale's order shows the orders screen.
TEST_F(ComposeTest, TheOfflineOrdersScreenOpensASyncedSalesOrderOnTheOrdersScreen) {
  shell::AppWindow& window = Make({.checkout = true});
  std::shared_ptr<offline_orders_panel::OfflineOrdersPanel> screen;
  for (const auto& panel : window.Panels()) {
    if (panel->ID() == "offline_orders")
      screen = std::dynamic_pointer_cast<offline_orders_panel::OfflineOrdersPanel>(panel);
  }
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Title(), "Offline Orders");
  EXPECT_FALSE(screen->OnSyncNow) << "bound by the sync loop";
  ASSERT_TRUE(screen->OnOpenOrder);
  Frame();
  ClickOn("Checkout");
  Frame();
  window.switchPanel("offline_orders");
  Frame();
  // No order with this ID was stored. The test covers the route from the callback to the screen
  // switch, not the loading of the order.
  screen->OnOpenOrder("o-1");
  Frame();
  EXPECT_EQ(window.activeID(), "orders");
}

// With the checkout module the open tabs screen takes its place; a row
// restores its tab and brings the register up through the screen switch.
TEST_F(ComposeTest, TheOpenTabsScreenRestoresATabIntoTheRegister) {
  // Follows one tab all the way round: a cart with one item is parked as "Tab 1", its row is
  // clicked on the tabs screen, and the register comes up with one item in the cart and no tab
  // left. The tab must leave the list when it is restored, or the same goods could be rung up
  // twice.
  shell::AppWindow& window = Make({.checkout = true});
  std::shared_ptr<tabs_panel::SavedTabsPanel> tabs;
  for (const auto& panel : window.Panels()) {
    if (panel->ID() == "saved_tabs") tabs = std::dynamic_pointer_cast<tabs_panel::SavedTabsPanel>(panel);
  }
  ASSERT_NE(tabs, nullptr);
  // The callback must be bound before it can be asked, since calling an empty std::function
  // throws. It lets the tabs screen learn whether the register has a payment under way.
  ASSERT_TRUE(tabs->RegisterPaying);
  EXPECT_FALSE(tabs->RegisterPaying()) << "no payment under way";
  const std::shared_ptr<checkout::Module> module = checkout_;
  module->Cart()->AddItem({.PublicID = "p1", .Name = "Tea", .Price = "300", .Currency = "NGN"});
  const std::string id = module->DraftTabs()->ParkCurrent(*module->Cart());
  Frame();
  ClickOn("Checkout");
  Frame();
  Frame();
  ASSERT_EQ(window.activeID(), "checkout");
  window.switchPanel("saved_tabs");
  Frame();
  Frame();
  // This refers to the driver's own record, and the row found is an iterator into it. Its
  // rectangle is read for the click before the next Frame makes a new record.
  const auto& items = driver_->Record().items;
  const auto row = std::find_if(items.begin(), items.end(), [](const toolkit::DrawnItem& item) {
    return item.kind == toolkit::DrawnItem::Kind::kText && item.text == "Tab 1";
  });
  ASSERT_NE(row, items.end());
  driver_->Click({(row->rect.x0 + row->rect.x1) / 2, (row->rect.y0 + row->rect.y1) / 2});
  Frame();
  EXPECT_EQ(window.activeID(), "checkout");
  EXPECT_EQ(module->Cart()->ItemCount(), 1u);
  EXPECT_TRUE(module->DraftTabs()->Tabs().empty()) << id << " restored";
}

// The customers, inventory and duties screens are real in every combination.
TEST_F(ComposeTest, TheLookupAndDutiesScreensTakeTheirPlaceholdersPlaces) {
  for (bool withModules : {false, true}) {
    SCOPED_TRACE(withModules);
    shell::AppWindow& window = Make({.auth = withModules, .checkout = withModules});
    int real = 0;
    for (const auto& panel : window.Panels()) {
      if (panel->ID() == "customers") real += dynamic_cast<lookups_panel::CustomersPanel*>(panel.get()) != nullptr;
      if (panel->ID() == "inventory") real += dynamic_cast<lookups_panel::InventoryPanel*>(panel.get()) != nullptr;
      if (panel->ID() == "duties") real += dynamic_cast<duties::Panel*>(panel.get()) != nullptr;
    }
    // Each cast that succeeds adds one, so 3 means that all three IDs carry their real screens; a
    // missing screen and a placeholder both lower the sum.
    EXPECT_EQ(real, 3);
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

// The Print Label screen is real with and without the cloud link.
TEST_F(ComposeTest, ThePrintLabelScreenTakesItsPlaceholdersPlace) {
  for (bool connect : {false, true}) {
    SCOPED_TRACE(connect);
    shell::AppWindow& window = Make({.connect = connect});
    const auto& panels = window.Panels();
    // The projection compares the ID of each panel with the wanted one, and the search gives an
    // iterator to the shared pointer, hence the get() on what it points to.
    const auto found = std::ranges::find(panels, std::string("print_label"), [](const auto& p) { return p->ID(); });
    ASSERT_NE(found, panels.end());
    EXPECT_NE(dynamic_cast<print_panels::LabelPanel*>(found->get()), nullptr);
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

// The Job History screen is real with and without the cloud link, and opens
// on the activity view over the ledger; so is the Shipping Labels screen.
TEST_F(ComposeTest, TheJobHistoryAndShippingScreensTakeTheirPlaceholdersPlaces) {
  for (bool connect : {false, true}) {
    SCOPED_TRACE(connect);
    shell::AppWindow& window = Make({.connect = connect});
    const auto& panels = window.Panels();
    const auto found = std::ranges::find(panels, std::string("job_history"), [](const auto& p) { return p->ID(); });
    ASSERT_NE(found, panels.end());
    const auto* history = dynamic_cast<print_panels::HistoryPanel*>(found->get());
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->view(), "activity");
    // The view's name alone would not show that the view has something to draw, so its panel must
    // exist as well.
    EXPECT_NE(history->activityPanel(), nullptr);
    const auto shipping = std::ranges::find(panels, std::string("print_shipping"), [](const auto& p) { return p->ID(); });
    ASSERT_NE(shipping, panels.end());
    EXPECT_NE(dynamic_cast<print_panels::ShippingPanel*>(shipping->get()), nullptr);
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

// Walks the window through a sign-in, order counts, an update's stages and a sign-out, all over
// the bus. Handlers on the worker hold their changes back until a frame applies them in the order
// they came, so state that belongs to the window is touched while it is being drawn and not from
// the worker.
TEST_F(ComposeTest, TopicsReachTheWindowAtTheNextFrameInArrivalOrder) {
  shell::AppWindow& window = Make({.connect = true, .auth = true, .checkout = true, .incoming = true});
  Frame();
  // The login event carries no names, so the session has to be in the shared state before the
  // event is published. The sidebar takes the user and the store from there.
  state_->SetSession("s", auth::UserInfo{.ID = "5", .FirstName = "Ann", .LastName = "Örn"},
                     auth::StoreInfo{.ID = "7", .Name = "Main"});
  Publish(kiosk::kUserLoggedIn, std::make_shared<const kiosk::UserLoggedInPayload>());
  Publish(incoming_orders::kActionableChanged, incoming_orders::ActionableChangedPayload{.Count = 2});
  Publish(incoming_orders::kActionableChanged, incoming_orders::ActionableChangedPayload{.Count = 5});
  // Another payload type is ignored.
  ASSERT_TRUE(bus_->Publish(Context::Background(), {std::string(incoming_orders::kActionableChanged.Name), 9}));
  Publish(updater::kUpdateAvailable,
          std::make_shared<const updater::UpdateAvailablePayload>(updater::UpdateAvailablePayload{
              .Version = "2.0", .FileSizeHuman = "10 MB"}));
  Publish(updater::kDownloadProgress, std::make_shared<const updater::DownloadProgressPayload>(
                                          updater::DownloadProgressPayload{.Percent = 0.5}));
  // Drain without a frame: the handlers have run by now, so a sidebar that is still signed out
  // shows that they queued their work and did not apply it.
  Drain();
  EXPECT_FALSE(window.sidebar().IsLoggedIn) << "nothing before the frame";
  Frame();
  const shell::Sidebar& sidebar = window.sidebar();
  EXPECT_TRUE(sidebar.IsLoggedIn);
  EXPECT_EQ(sidebar.UserName, "Ann Ö.");
  EXPECT_EQ(sidebar.StoreName, "Main");
  // Available came first and the progress after it, so the later state stands, while the version
  // from the first event is kept beside it.
  EXPECT_EQ(sidebar.UpdateState, UpdateBannerState::kDownloading);
  EXPECT_EQ(sidebar.UpdateVersion, "2.0");
  EXPECT_EQ(sidebar.UpdateProgress, 0.5);
  const auto orders = std::find_if(sidebar.Items.begin(), sidebar.Items.end(),
                                   [](const shell::NavItem& item) { return item.PanelID == "incoming_orders"; });
  ASSERT_NE(orders, sidebar.Items.end());
  EXPECT_EQ(orders->Badge, 5) << "the last count wins; the stray payload changed nothing";

  // The ready update and the failure are separate facts: the state turns to failed while
  // UpdateReady stays true, so an update already downloaded can still be installed.
  Publish(updater::kUpdateReady, std::make_shared<const updater::UpdateReadyPayload>(
                                     updater::UpdateReadyPayload{.Version = "2.0"}));
  Publish(updater::kDownloadFailed, std::string("disk full"));
  Deliver();
  EXPECT_EQ(sidebar.UpdateState, UpdateBannerState::kFailed);
  EXPECT_TRUE(sidebar.UpdateReady) << "a failed download keeps the ready update";
  // Unlike the stray order count, a failure with the wrong payload type is not dropped: it still
  // counts as a failure, just with an empty text.
  ASSERT_TRUE(bus_->Publish(Context::Background(), {std::string(updater::kDownloadFailed.Name), 3}));
  Deliver();
  EXPECT_EQ(sidebar.UpdateError, "") << "a failure that is not text reads as empty";
  // The prefix at the head of the text is what tells a failed installation from a failed download.
  // This one withdraws the ready update, where the plain "disk full" before left it in place.
  Publish(updater::kDownloadFailed, std::string(updater::kInstallFailedPrefix) + "no space");
  Deliver();
  EXPECT_FALSE(sidebar.UpdateReady);

  // A sign-in the backend revokes ends in a sign-out, which resets the shell.
  Publish(kiosk::kSessionRevoked);
  Publish(kiosk::kUserLoggedOut);
  Deliver();
  EXPECT_FALSE(sidebar.IsLoggedIn);
  EXPECT_EQ(sidebar.UserName, "");
  EXPECT_EQ(sidebar.StoreName, "");
  EXPECT_EQ(sidebar.Mode, "tools");
  EXPECT_EQ(window.modeChosen(), "");
}

// Losing the sign-in and losing the device end the same way: the mode is asked for again and the
// remembered choice is dropped, so that the next start does not skip the question.
TEST_F(ComposeTest, ASignOutAndARevokedDeviceAskForTheModeAgain) {
  struct Case {
    const char* name;
    Modules with;
    const events::Topic<events::NoPayload>& topic;
  };
  const Case cases[] = {{"signed out", {.auth = true}, kiosk::kUserLoggedOut},
                        {"revoked", {.connect = true}, connect::kDeviceRevoked}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shell::SettingsRows rows(*db_);
    // Written again in each round, because the event of the round before set the remembering to
    // false in the same store. Both rows are in place before Make, since the window must come up
    // with the remembered mode.
    ASSERT_TRUE(rows.Write("ui.last_mode", "tools"));
    ASSERT_TRUE(rows.Write("ui.remember_mode", "true"));
    Make(c.with);
    Frame();
    EXPECT_FALSE(Shows("Select mode")) << "the remembered mode";
    Publish(c.topic);
    Deliver();
    EXPECT_TRUE(Shows("Select mode"));
    // The row is written apart from the frame that shows the choice, so the test polls the store
    // for it.
    EXPECT_TRUE(testsupport::Eventually([&] { return rows.Read("ui.remember_mode") == "false"; }))
        << "the screen forgets the remembered mode";
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

TEST_F(ComposeTest, TheUpdateCardAsksTheUpdater) {
  shell::AppWindow& window = Make({});
  std::mutex mu;
  std::vector<std::string> asked;
  for (const auto* topic : {&updater::kInstallRequested, &updater::kUpdateRequested}) {
    // The name is copied into the handler because the loop's pointer is gone when the worker calls
    // it. The mutex is needed since the handler runs on the worker while the list belongs to the
    // test.
    events::Subscribe(*bus_, *topic, [&, name = std::string(topic->Name)](const Context&, const events::NoPayload&) {
      std::lock_guard lock(mu);
      asked.push_back(name);
      return Ok();
    });
  }
  shell::Sidebar& sidebar = window.sidebar();
  // The card changes state within the call, before any frame or bus event, so a user sees the
  // answer to the click at once. The request itself goes out on the bus, which is why the list is
  // read after a Drain.
  sidebar.OnUpdateInstall();
  EXPECT_EQ(sidebar.UpdateState, UpdateBannerState::kInstalling);
  EXPECT_TRUE(sidebar.UpdateInstalling);
  // Set by hand so that the retry has an old failure to clear. Retry goes back to the available
  // state and asks for the update again, not for the installation.
  sidebar.UpdateError = "disk full";
  sidebar.OnUpdateRetry();
  EXPECT_EQ(sidebar.UpdateState, UpdateBannerState::kAvailable);
  EXPECT_FALSE(sidebar.UpdateInstalling);
  EXPECT_EQ(sidebar.UpdateError, "");
  Drain();
  std::lock_guard lock(mu);
  EXPECT_THAT(asked, ElementsAreArray({"updater.install_requested", "updater.update_requested"}));
}

TEST_F(ComposeTest, ThePrintersScreenAsksTheCloudLinkForHostedStations) {
  for (bool connect : {false, true}) {
    SCOPED_TRACE(connect ? "with the cloud link" : "without");
    shell::AppWindow& window = Make({.connect = connect});
    std::shared_ptr<print_panels::PrintersPanel> printers;
    for (const auto& panel : window.Panels()) {
      if (auto real = std::dynamic_pointer_cast<print_panels::PrintersPanel>(panel)) printers = real;
    }
    ASSERT_NE(printers, nullptr);
    // Draws this panel alone, with the driver's theme, so the test needs no mode choice or pairing
    // to get past. The record then holds the texts of the panel and nothing of the shell around
    // it.
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { printers->Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
    // A cloud link without a store configuration yet: no station is hosted.
    EXPECT_EQ(Shows("Every till prints its own orders' station tickets (store setting: not distributed)."), connect);
    EXPECT_TRUE(Shows("PRINT HARDWARE"));
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

// The last name is cut to its first letter, not its first byte: Ö takes two bytes in UTF-8, and
// half of it would be invalid text. With one part missing the other is shown whole, without a
// stray blank or point.
TEST(SignInEffectsTest, SidebarNames) {
  struct Case {
    std::string first, last, shown;
  };
  for (const Case& c : std::vector<Case>{{"Ann", "Lind", "Ann L."},
                                         {"Ann", "Örn", "Ann Ö."},
                                         {"Ann", "", "Ann"},
                                         {"", "Lind", "Lind"},
                                         {"", "", ""}}) {
    EXPECT_EQ(SidebarUserName(auth::UserInfo{.FirstName = c.first, .LastName = c.last}), c.shown) << c.first << c.last;
  }
}

// The rights come first and the last mode just breaks the tie: a user with checkout alone gets
// checkout although tools was used last. With both rights and no last mode the answer is checkout;
// with neither there is no mode to enter, hence the empty optional and not a default.
TEST(SignInEffectsTest, LoadedPermissionsPickTheMode) {
  struct Case {
    bool checkout, tools;
    std::string last;
    std::optional<std::string> mode;
  };
  const std::vector<Case> cases = {
      {true, false, "tools", "checkout"},  // the only mode allowed wins over the last one
      {false, true, "checkout", "tools"},
      {true, true, "tools", "tools"},
      {true, true, "checkout", "checkout"},
      {true, true, "", "checkout"},  // both, no last mode
      {false, false, "checkout", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModeForPermissions(c.checkout, c.tools, c.last), c.mode) << c.checkout << c.tools << c.last;
  }
}

// Both calls may be repeated. A second start reports success without starting anything again, and
// a second shutdown neither stops the services nor calls OnClose a second time; the counts in the
// log would show 2 otherwise.
TEST_F(ComposeTest, ServicesStartAndStopOnce) {
  shell::AppWindow& window = Make({.connect = true});
  ASSERT_TRUE(window.StartServices());
  ASSERT_TRUE(window.StartServices()) << "a second start finds them running";
  window.shutdown();
  window.shutdown();
  EXPECT_EQ(closed_, 1);
  EXPECT_EQ(log_.WithMessage("cloud receipt handler started").size(), 1u);
  EXPECT_EQ(log_.WithMessage("cloud receipt handler stopped").size(), 1u);
  EXPECT_EQ(log_.WithMessage("receipt spooler stopped").size(), 1u);
}

// A shutdown can overtake the start. From then on StartServices must refuse, or services would run
// with nobody left to stop them. OnClose is still called once, and no stop is logged for a handler
// that was not started.
TEST_F(ComposeTest, AStopDuringStartUpStartsNothing) {
  shell::AppWindow& window = Make({.connect = true});
  window.shutdown();
  EXPECT_FALSE(window.StartServices());
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(log_.Has("cloud receipt handler started"));
  EXPECT_FALSE(log_.Has("cloud receipt handler stopped"));
}

TEST_F(ComposeTest, TheLocalAPIRunsAfterThePrintServicesOnlyWithTheCloudLink) {
  shell::AppWindow& without = Make({});
  ASSERT_TRUE(without.StartServices());
  without.shutdown();
  EXPECT_FALSE(log_.Has("local API server starting"));
  bus_->Stop();
  window_.reset();
  StartBus();

  shell::AppWindow& with = Make({.connect = true});
  ASSERT_TRUE(with.StartServices());
  // The start line is logged even when the port turns out to be taken, so the address can be
  // checked on any machine. The request further down depends on the port and is made just when no
  // server error was logged.
  const auto starting = log_.WithMessage("local API server starting");
  ASSERT_EQ(starting.size(), 1u);
  EXPECT_NE(starting[0].find(R"("addr":"127.0.0.1:21321")"), std::string::npos) << starting[0];
  const auto lines = log_.Lines();
  auto position = [&](std::string_view message) {
    return std::find_if(lines.begin(), lines.end(),
                        [&](const std::string& line) { return line.find(message) != std::string::npos; });
  };
  EXPECT_LT(position("cloud receipt handler started"), position("local API server starting"));
  // The quotation mark at the front ties the match to the start of the logged message, so a longer
  // message that has these words in its middle is not taken for it.
  EXPECT_LT(position("local API server starting"), position("\"offline sync started"));
  if (!log_.Has("local API server error")) {
    // The card reader's route is served beside the scale's.
    auto reader = httpx::NewClient()->Do(
        Context::Background(),
        {.method = "GET", .url = "http://127.0.0.1:21321/api/v1/stripe-terminal/reader", .timeout = std::chrono::seconds(10)});
    ASSERT_TRUE(reader) << reader.error().Message();
    EXPECT_EQ(reader->status, 200);
    EXPECT_NE(reader->body.find(R"("paired":false)"), std::string::npos) << reader->body;
  }
  with.shutdown();
  // The receipt sync loop stops before the API it uploads for.
  const auto stopped = log_.Lines();
  const auto stop_of = [&](std::string_view message) {
    return std::find_if(stopped.begin(), stopped.end(),
                        [&](const std::string& line) { return line.find(message) != std::string::npos; });
  };
  EXPECT_LT(stop_of("\"offline sync stopped"), stop_of("local API server stop"));
  // Another program on the port leaves the window without the API, logged once.
  EXPECT_EQ(log_.WithMessage("local API server stopping").size() + log_.WithMessage("local API server error").size(),
            1u);
}

// Shows that the scale is set up while the window is made: no round calls StartServices. Without
// the cloud link neither message appears, since there is no local API for the scale to join,
// whatever the configuration allows.
TEST_F(ComposeTest, TheScaleJoinsTheLocalAPIOnlyOverAWritableConfiguration) {
  struct Case {
    const char* name;
    Modules with;
    bool configured;
    bool skipped;
  };
  const std::vector<Case> cases = {
      {"no cloud link, so no local API", {}, false, false},
      {"a writable configuration", {.connect = true}, true, false},
      {"a read-only configuration", {.connect = true, .readOnlyConfig = true}, false, true},
  };
  auto logged = [&](std::string_view message) { return log_.WithMessage(message).size(); };
  for (const Case& c : cases) {
    // The log gathers the lines of all rounds, so each round compares against the count taken just
    // before its own window is made and expects it to grow by one or not at all.
    const std::size_t configured = logged("scale: driver configured");
    const std::size_t skipped = logged("scale module skipped: config provider is read-only");
    Make(c.with);
    EXPECT_EQ(logged("scale: driver configured"), configured + (c.configured ? 1 : 0)) << c.name;
    EXPECT_EQ(logged("scale module skipped: config provider is read-only"), skipped + (c.skipped ? 1 : 0))
        << c.name;
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

TEST(LocalAPIOriginsTest, LocalhostAndTheBackOfficeWithItsSubdomains) {
  auto loaded = config::Load(logging::Discard());
  ASSERT_TRUE(loaded) << loaded.error().Message();
  // Vectors compare item by item, so the order counts as well. The bare host and the wildcard for
  // its subdomains are separate entries.
  EXPECT_EQ(LocalAPIOrigins(**loaded),
            (std::vector<std::string>{"http://localhost:*", "https://dresk.cloud", "https://*.dresk.cloud"}));
}

// The till screen needs the checkout engine, the sign-in and the cloud
// link's REST client, which the link builds at Init; without any of them the
// placeholder holds its place.
TEST_F(ComposeTest, TheTillScreenComesWithCheckoutSignInAndTheRestClient) {
  // This test builds its own cloud link because Make does not call Init, and the REST client
  // exists after that call. The keys go into the temporary home, and the base URL is a loopback
  // address, so no request leaves the machine.
  auto connect = connect::NewModule({.Keys = platform::NewFileKeyStore(home_.path() / "keys")});
  auto section = config::NewProvider({{"connect.base_url", "http://127.0.0.1:9"}}, "")->Sub("connect");
  ASSERT_TRUE(connect->Init(Context::Background(), {.Store = db_,
                                                    .EventBus = bus_,
                                                    .Config = section,
                                                    .DeviceID = "01HZXW3QCOMPOSE00000000000",
                                                    .AppVersion = "1.2.3"}));
  auto auth = auth::NewModule(state_);
  struct Case {
    const char* name;
    bool withAuth, withCheckout;
  };
  for (const Case& c :
       {Case{"all three", true, true}, Case{"no sign-in", false, true}, Case{"no checkout", true, false}}) {
    SCOPED_TRACE(c.name);
    AppWindowConfig config{.Store = db_, .EventBus = bus_, .Config = config_, .Logger = log_.Logger(),
                           .Version = "1.2.3", .ConnectModule = connect};
    if (c.withAuth) config.AuthModule = auth;
    if (c.withCheckout) config.CheckoutModule = checkout::NewModule(auth, connect);
    auto made = NewAppWindow(std::move(config), [this](const toolkit::WindowOptions&, shell::QuarnTheme& theme) {
      theme.Toolkit.fonts = &driver_->Fonts();
      return Result<std::unique_ptr<HostWindow>>(std::make_unique<HeadlessWindow>(*driver_));
    });
    ASSERT_TRUE(made) << made.error().Message();
    window_ = std::move(*made);
    std::shared_ptr<shell::Panel> till;
    for (const auto& panel : window_->App().Panels()) {
      if (panel->ID() == "till") till = panel;
    }
    ASSERT_NE(till, nullptr);
    EXPECT_EQ(till->Title(), "Till");
    EXPECT_EQ(dynamic_cast<till_panel::TillPanel*>(till.get()) != nullptr, c.withAuth && c.withCheckout);
    // The bus is kept for all three rounds, since the cloud link was initialised with it; a new
    // one from StartBus would leave the link on the old bus.
    window_.reset();
  }
}

// The settings screen over the writable configuration, in the placeholder's
// place; a configuration that cannot be written keeps the placeholder. Its
// theme choice goes through the shell's switch.
TEST_F(ComposeTest, TheSettingsScreenTakesThePlaceholdersPlaceOverAWritableConfiguration) {
  // The last return names its type because the deduced return type must be the same on both paths,
  // and a plain nullptr would not be.
  auto settingsPanel = [](shell::AppWindow& window) {
    for (const auto& panel : window.Panels()) {
      if (panel->ID() == "settings") return panel;
    }
    return std::shared_ptr<shell::Panel>();
  };
  shell::AppWindow& readOnly = Make({.readOnlyConfig = true});
  EXPECT_NE(dynamic_cast<shell::PlaceholderPanel*>(settingsPanel(readOnly).get()), nullptr);
  bus_->Stop();
  window_.reset();
  StartBus();

  shell::AppWindow& window = Make({.checkout = true});
  ASSERT_NE(dynamic_cast<settings::SettingsPanel*>(settingsPanel(window).get()), nullptr);
  Frame();
  ClickOn("Tools");
  Frame();
  Frame();
  window.switchPanel("settings");
  Frame();
  EXPECT_TRUE(Shows("GENERAL"));
  EXPECT_TRUE(Shows("PRINTING"));
  EXPECT_FALSE(Shows("CONNECTIVITY")) << "no cloud link";
  // "Light" is drawn in the page itself, so deferred items are passed over: this picks the field
  // that shows the present choice. The loop ends after one click, as a second could close the list
  // again.
  for (const auto& item : driver_->Record().items) {
    if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != "Light" || item.deferred) continue;
    driver_->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
    break;
  }
  Frame();
  // The options of the opened list are drawn deferred, over the page, so here the test asks for
  // the opposite flag. That keeps it from clicking a "Dark" that may stand elsewhere on the page.
  for (const auto& item : driver_->Record().items) {
    if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != "Dark" || !item.deferred) continue;
    driver_->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
    break;
  }
  Frame();
  Frame();
  EXPECT_EQ(window.theme().Mode, "dark");
  // The write has landed by the end of the shutdown.
  window.shutdown();
  // config_ is the provider the window wrote through, so it names the file to read. An unreadable
  // file gives an empty text, which fails the check instead of breaking off the test.
  const std::string path = std::dynamic_pointer_cast<config::WritableProvider>(config_)->ConfigFilePath();
  EXPECT_THAT(fsx::ReadFile(path).value_or(""), ::testing::HasSubstr("theme = \"dark\""));
  EXPECT_EQ(closed_, 1);
}

// The hardware screens need the cloud link and a configuration they can
// write; otherwise their placeholders keep the places.
TEST_F(ComposeTest, TheHardwareScreensComeWithTheCloudLinkOverAWritableConfiguration) {
  // Each of the two needs is left out in turn before both are met, so a screen that asked for just
  // one of them would show up in the first or second round.
  struct Case {
    const char* name;
    Modules with;
    bool screens;
  };
  const std::vector<Case> cases = {
      {"no cloud link", {}, false},
      {"a read-only configuration", {.connect = true, .readOnlyConfig = true}, false},
      {"the cloud link over a writable configuration", {.connect = true}, true},
  };
  for (const Case& c : cases) {
    shell::AppWindow& window = Make(c.with);
    std::shared_ptr<shell::Panel> reader, scale;
    for (const auto& panel : window.Panels()) {
      if (panel->ID() == "stripe-terminal") reader = panel;
      if (panel->ID() == "scale") scale = panel;
    }
    ASSERT_NE(reader, nullptr) << c.name;
    ASSERT_NE(scale, nullptr) << c.name;
    EXPECT_EQ(reader->Title(), "Hardware → Card Reader") << c.name;
    EXPECT_EQ(scale->Title(), "Hardware → Scale") << c.name;
    EXPECT_EQ(dynamic_cast<hardware::CardReaderPanel*>(reader.get()) != nullptr, c.screens) << c.name;
    EXPECT_EQ(dynamic_cast<hardware::ScalePanel*>(scale.get()) != nullptr, c.screens) << c.name;
    bus_->Stop();
    window_.reset();
    StartBus();
  }
}

// Over a writable configuration the Checkout Settings screen takes its
// placeholder's place and the settings screen offers the order monitor's
// test alert and shows the version.
TEST_F(ComposeTest, TheCheckoutSettingsScreenAndTheTestAlertComeWithAWritableConfiguration) {
  auto panelOf = [](shell::AppWindow& window, std::string_view id) {
    for (const auto& panel : window.Panels()) {
      if (panel->ID() == id) return panel;
    }
    return std::shared_ptr<shell::Panel>();
  };
  // The order monitor is present in both windows, so the writable configuration is the single
  // difference between them.
  shell::AppWindow& readOnly = Make({.incoming = true, .readOnlyConfig = true});
  EXPECT_NE(dynamic_cast<shell::PlaceholderPanel*>(panelOf(readOnly, "checkout_settings").get()), nullptr);
  bus_->Stop();
  window_.reset();
  StartBus();

  shell::AppWindow& window = Make({.incoming = true});
  EXPECT_NE(dynamic_cast<settings::CheckoutSettingsPanel*>(panelOf(window, "checkout_settings").get()), nullptr);
  Frame();
  ClickOn("Tools");
  Frame();
  Frame();
  window.switchPanel("settings");
  Frame();
  // The test alert needs the order monitor, and the version is the one Make puts into the window's
  // configuration.
  EXPECT_TRUE(Shows("Play test alert"));
  EXPECT_TRUE(Shows("1.2.3"));
  window.shutdown();
}

}  // namespace
}  // namespace qb::compose

namespace qb::compose {
namespace {

// Remembering checkout takes the window straight past the mode choice, and with a sign-in module
// but no session the sign-in screen stands in front. The sign-out must clear what was typed there,
// so that the next person at the till does not find the last one's address.
TEST_F(ComposeTest, CheckoutWithoutStaffShowsTheSignInScreenWhichASignOutEmpties) {
  shell::SettingsRows rows(*db_);
  ASSERT_TRUE(rows.Write("ui.last_mode", "checkout"));
  ASSERT_TRUE(rows.Write("ui.remember_mode", "true"));
  shell::AppWindow& window = Make({.auth = true});
  Frame();
  Frame();
  EXPECT_TRUE(Shows("Sign in"));
  EXPECT_TRUE(Shows("Send code"));
  // Takes the first text field of the frame by its role. The click gives it the focus, and a frame
  // has to pass before the typed text can reach it.
  for (const auto& area : driver_->Record().areas) {
    if (area.role != toolkit::Role::kTextField) continue;
    driver_->Click({(area.rect.x0 + area.rect.x1) / 2, (area.rect.y0 + area.rect.y1) / 2});
    break;
  }
  Frame();
  driver_->Text("ann@shop.co");
  Frame();
  EXPECT_TRUE(Shows("ann@shop.co"));

  Publish(kiosk::kUserLoggedOut);
  Deliver();
  // The sign-out put the window back to the mode choice, so checkout has to be chosen again to
  // bring the sign-in screen back. Seeing "Send code" first makes the missing address mean an
  // empty field and not a different screen.
  window.handleModeSwitch(shell::AppMode(shell::kCheckoutMode));
  Frame();
  EXPECT_TRUE(Shows("Send code"));
  EXPECT_FALSE(Shows("ann@shop.co")) << "the sign-out emptied the field";
}

}  // namespace
}  // namespace qb::compose
