/*
 * Runs the checkout module as a whole against a test database, a hand-driven clock, an event bus
 * and a scripted backend, and checks what Start builds, what Stop ends and what the services do
 * between the two. Rows that stand for an earlier run are written before Build, because Start is
 * what restores them. Background tasks are followed by counting the waiters on the clock, so a
 * test first waits for them to sleep and then advances the time. Two table tests at the end need
 * no module and pin how the failover settings are read.
 */
#include "internal/modules/checkout/module.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>

#include <nlohmann/json.hpp>

#include "internal/config/file_provider.h"
#include "internal/events/in_memory_bus.h"
#include "internal/events/topic.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/active_cart.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_snapshot_json.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/tabs/draft_tab_repo.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/modules/checkout/orders/order_service.h"
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/checkout/cart/search_result.h"
#include "internal/modules/checkout/stations/station_relay.h"
#include "internal/modules/checkout/voids/inbox/void_inbox.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/records/void_repo.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/connect/ws/ws_message.h"
#include "internal/modules/checkout/testing/module_fixture.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/offline_orders/offline_order.h"
#include "internal/modules/print/stations/failover/failover_manager.h"
#include "internal/modules/print/stations/station_board.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/platform/key_store.h"

namespace qb::checkout {
namespace {

using connect::testing::Json;
using testsupport::Eventually;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Adds seeding and log helpers to the shared fixture, which supplies the module, clock, database,
// server and log.
class CheckoutModuleTest : public testing::ModuleTest {
 protected:
  // After Start, with both module tasks and the two void loops waiting on the clock.
  void Start() {
    ASSERT_TRUE(module_->Start(ctx_));
    // Advancing the clock before all four sleep could overtake a task that has not begun its wait,
    // and its timer would then count from the later time.
    ASSERT_TRUE(clock_->BlockUntil(ctx_, 4));
  }

  // Key and local reference are derived from the ID, so "stuck" gives "key-stuck" and "OFF-stuck"
  // and several rows can stand side by side.
  void AddOfflineOrder(const std::string& id, const std::string& status) {
    ASSERT_TRUE(db_->Exec(ctx_,
                          "INSERT INTO offline_orders (id, idempotency_key, local_ref, store_id, payload, status, "
                          "created_at) VALUES (?, ?, ?, '42', '{}', ?, datetime('now'))",
                          id, "key-" + id, "OFF-" + id, status));
  }
  std::string OfflineStatus(const std::string& id) {
    std::string status;
    // A failed query fails the test but still returns an empty string, so the comparison that
    // follows fails as well.
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT status FROM offline_orders WHERE id = ?", id).Scan(status));
    return status;
  }

  // What an earlier run left: a sale being rung up and two parked tabs.
  void LeaveSaleAndTabs() {
    auto product = [](std::string id) {
      return SearchResult{.PublicID = std::move(id), .Name = "Item", .Price = "10", .Currency = "NGN"};
    };
    DraftTabManager tabs(clock_);
    // The repo has to be in place before the first park, so that the tabs reach the database the
    // module will read.
    tabs.SetRepo(std::make_shared<DraftTabRepo>(db_, logging::Discard()));
    checkout::Cart parked;
    for (const char* id : {"p1", "p2"}) {
      parked.AddItem(product(id));
      // An empty ID from ParkCurrent means that the cart was not parked.
      ASSERT_NE(tabs.ParkCurrent(parked), "");
    }
    checkout::Cart ringing;
    ringing.AddItem(product("p3"));
    // This saver lives for one statement; what remains for the module is the row it wrote.
    ActiveCart(ringing, *db_, *clock_, logging::Discard()).Save(ctx_);
  }

  // The messages logged, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    for (const std::string& line : log_.Lines()) {
      // Each log line is a JSON object; one without "msg" yields an empty string instead of
      // throwing.
      messages.push_back(nlohmann::json::parse(line).value("msg", ""));
    }
    return messages;
  }
  // Keeps log order and duplicates, so a test can check a sequence without depending on unrelated
  // lines. A wanted message missing from the result was never logged.
  std::vector<std::string> MessagesAmong(const std::vector<std::string>& wanted) const {
    std::vector<std::string> found;
    for (const std::string& message : Messages()) {
      if (std::ranges::find(wanted, message) != wanted.end()) found.push_back(message);
    }
    return found;
  }

};

// Holds before Start, and also after a Start that lacked sign-in or the cloud link.
void ExpectNothingBuilt(const Module& module) {
  EXPECT_FALSE(module.Search());
  EXPECT_FALSE(module.Orders());
  EXPECT_FALSE(module.Payment());
  EXPECT_FALSE(module.Terminal());
  EXPECT_FALSE(module.Receipt());
  EXPECT_FALSE(module.Customers());
  EXPECT_FALSE(module.Fulfillment());
  EXPECT_FALSE(module.Coupons());
  EXPECT_FALSE(module.PosPay());
  EXPECT_FALSE(module.Voids());
  EXPECT_FALSE(module.VoidInbox());
  EXPECT_FALSE(module.Failover());
  EXPECT_FALSE(module.StationBoard());
}

TEST_F(CheckoutModuleTest, WithoutSignInOrCloudLinkNothingIsBuiltOrTouched) {
  // A full Start would put this row back to "queued", so an unchanged "syncing" shows that the
  // queue was left alone.
  AddOfflineOrder("stuck", "syncing");
  // The first pass lacks sign-in, the second the cloud link; either one missing is enough to keep
  // the module idle, yet Start still reports success.
  for (const auto& [with_auth, with_connect] : {std::pair{false, true}, std::pair{true, false}}) {
    Build(with_auth, with_connect);
    ASSERT_TRUE(module_->Start(ctx_));
    ExpectNothingBuilt(*module_);
    EXPECT_EQ(clock_->Waiters(), 0u) << "no task runs";
    EXPECT_EQ(OfflineStatus("stuck"), "syncing");
    ASSERT_TRUE(module_->Stop(ctx_));
    module_.reset();
  }
  const std::string inert = "auth or connect module not set — checkout cannot function";
  // "checkout module started" is searched for but not expected: each of the two passes logs the
  // warning and then the stop, four messages in all.
  EXPECT_THAT(MessagesAmong({inert, "checkout module started", "checkout module stopped"}),
              ElementsAre(inert, "checkout module stopped", inert, "checkout module stopped"));
}

TEST_F(CheckoutModuleTest, AHeadlessStartRestoresTheLastRunAndStopWaitsForItsTasks) {
  // One row for each status. Only "syncing" changes on Start: the run that was sending it is over,
  // so it goes back to "queued" to be tried again.
  AddOfflineOrder("stuck", "syncing");
  AddOfflineOrder("waiting", "queued");
  AddOfflineOrder("refused", "failed");
  AddOfflineOrder("sent", "synced");
  LeaveSaleAndTabs();
  Build();
  EXPECT_EQ(module_->ID(), "checkout");
  EXPECT_EQ(module_->Name(), "Checkout");
  EXPECT_EQ(module_->Dependencies(), (std::vector<std::string>{"auth", "connect"}));
  ExpectNothingBuilt(*module_);
  EXPECT_TRUE(module_->IsOnline()) << "nothing observed yet";

  Start();
  EXPECT_EQ(OfflineStatus("stuck"), "queued");
  EXPECT_EQ(OfflineStatus("waiting"), "queued");
  EXPECT_EQ(OfflineStatus("refused"), "failed");
  EXPECT_EQ(OfflineStatus("sent"), "synced");
  // The rescued row and the one already queued make 2; failed and synced rows do not count.
  EXPECT_EQ(module_->OfflineQueuedCount(ctx_), 2);
  EXPECT_EQ(module_->DraftTabs()->Count(), 2u);
  // The single item is p3 from the sale being rung up; p1 and p2 belong to the parked tabs.
  EXPECT_EQ(module_->Cart()->ItemCount(), 1u);

  EXPECT_TRUE(module_->Search() && module_->Orders() && module_->Payment() && module_->Terminal() &&
              module_->Customers() && module_->Fulfillment() && module_->Coupons());
  // With no receipt spooler set there is no receipt service, and so no failover manager or station
  // board either.
  EXPECT_FALSE(module_->Receipt());
  EXPECT_FALSE(module_->Failover());
  EXPECT_FALSE(module_->StationBoard());
  EXPECT_TRUE(module_->OfflineRepo());
  EXPECT_EQ(module_->Auth(), auth_);

  ASSERT_TRUE(module_->Stop(ctx_));
  EXPECT_EQ(clock_->Waiters(), 0u) << "both tasks have returned";
  // "receipt service initialized" is searched for but must be absent. The order also shows that
  // the tabs are restored before the active cart.
  EXPECT_THAT(MessagesAmong({"restored draft tabs from store", "restored active cart from previous session",
                             "receipt spooler is nil — receipt printing will be disabled",
                             "receipt service initialized", "checkout module started", "checkout module stopped"}),
              ElementsAre("restored draft tabs from store", "restored active cart from previous session",
                          "receipt spooler is nil — receipt printing will be disabled", "checkout module started",
                          "checkout module stopped"));
  module_.reset();
}

TEST_F(CheckoutModuleTest, TheVoidEngineRunsHeadlessOverTheModulesStoreAndStopsWithIt) {
  // A void carried out here that the backend refused earlier, its slip still owed.
  ASSERT_TRUE(voidRepo(db_).save(ctx_, {.ClientRequestID = "c-off", .Kind = "order", .StoreID = "42",
                                        .OrderID = "o-1", .Phase = "synced", .Status = "failed", .Offline = true,
                                        .CreatedAt = clock_->Now()}));
  // This printed station ticket is the evidence the policy check for o-st must find further down.
  ASSERT_TRUE(db_->Exec(ctx_, "INSERT INTO print_activity (job_id, queue, kind, order_id, status, created_at, updated_at) "
                              "VALUES ('j-1', 'station', 'station_ticket', 'o-st', 'printed', datetime('now'), datetime('now'))"));
  Build();
  Start();
  const auto voids = module_->Voids();
  ASSERT_TRUE(voids);
  ASSERT_TRUE(module_->VoidInbox());
  auto restored = voids->Record("c-off");
  ASSERT_TRUE(restored);
  // The row was stored as phase "synced" with status "failed"; since the void was made offline,
  // Start brings it back as waiting to be sent.
  EXPECT_EQ(restored->Phase, "queued_offline");
  EXPECT_FALSE(restored->SlipPrinted) << "headless: no slip printer";
  // Starts at -1 so that a 0 can only have come from the query.
  std::int64_t jobs = -1;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM receipt_jobs").Scan(jobs));
  EXPECT_EQ(jobs, 0);
  EXPECT_THAT(voids->EvaluatePolicy(ctx_, {.OrderID = "o-st"}).Reasons,
              ::testing::Contains("It was already sent to a station"))
      << "the station check reads the module's own print ledger";

  ASSERT_TRUE(module_->Stop(ctx_));
  EXPECT_EQ(clock_->Waiters(), 0u) << "both void loops have returned";
  // The test's own pointer keeps the object alive, so equal pointers mean the same object and not
  // a reused address.
  EXPECT_EQ(module_->Voids(), voids) << "the getters keep the last objects";
  module_.reset();
}

TEST_F(CheckoutModuleTest, WithTheWindowsSpoolerStationRoutingRunsAndStops) {
  // The repos and the spooler are locals that the module reaches through a plain pointer, so they
  // must outlive it.
  print::ReceiptJobRepo jobs(*db_, *clock_);
  print::PrinterRepo printers(*db_, *clock_);
  print::ReceiptSpooler spooler(jobs, printers, std::make_shared<print::testing::FakeBasicDriver>(), nullptr, *bus_,
                                logging::Discard(), print::SpoolerConfig{}, print::DefaultReceiptConfig(), *clock_);
  Build();
  // Has to come before Start, which builds the receipt service and the station routing only when a
  // spooler is set.
  module_->SetReceiptSpooler(&spooler);
  Start();
  EXPECT_TRUE(module_->Receipt());
  ASSERT_TRUE(module_->Failover());
  ASSERT_TRUE(module_->StationBoard());
  // Both must hold one board, or the tickets the receipt service reports would not show on the
  // board the module hands out.
  EXPECT_EQ(module_->Receipt()->StationBoard(), module_->StationBoard());
  EXPECT_TRUE(log_.Has("receipt service initialized"));
  EXPECT_FALSE(log_.Has("receipt spooler is nil — receipt printing will be disabled"));

  ASSERT_TRUE(module_->Stop(ctx_));
  EXPECT_EQ(clock_->Waiters(), 0u) << "no relay timer, no task left";
  // Destroyed here and not in the fixture's teardown, because by then the local spooler would be
  // gone.
  module_.reset();
}

TEST_F(CheckoutModuleTest, TheCatalogueSyncsThirtySecondsInAndEveryFifteenMinutesWithAStoreOnly) {
  Build();
  Start();
  // The first try falls due at 30 s; without a store it sends nothing, but the 15 min interval
  // still counts from it.
  clock_->Advance(30s);
  // The catalogue and the two void loops; the active cart sleeps off the
  // clock once its first tick found nothing to save.
  ASSERT_TRUE(clock_->BlockUntil(ctx_, 3));
  EXPECT_TRUE(RequestsTo(kProductsPath).empty()) << "no store selected";

  SelectStore();
  clock_->Advance(15min - 1s);
  EXPECT_TRUE(RequestsTo(kProductsPath).empty()) << "the next try is 15 min after the first";
  // This second completes the interval: 30 s + 15 min puts the first request at 15 min 30 s after
  // Start.
  clock_->Advance(1s);
  ASSERT_TRUE(Eventually([&] { return RequestsTo(kProductsPath).size() == 1; }));
  // The sync task must be asleep again before the next Advance, or its new interval would start
  // too late and the second request would miss its time.
  ASSERT_TRUE(clock_->BlockUntil(ctx_, 3));
  EXPECT_TRUE(Eventually([&] { return log_.Has("background checkout product sync succeeded"); }));

  clock_->Advance(15min - 1s);
  EXPECT_EQ(RequestsTo(kProductsPath).size(), 1u);
  // Exactly 15 min after the first request, so the second comes at 30 min 30 s.
  clock_->Advance(1s);
  EXPECT_TRUE(Eventually([&] { return RequestsTo(kProductsPath).size() == 2; }));
}

TEST_F(CheckoutModuleTest, StopBeforeStartHasNothingToEnd) {
  Build();
  // Stop succeeds with no task to wait for and still logs its closing message.
  ASSERT_TRUE(module_->Stop(ctx_));
  EXPECT_TRUE(log_.Has("checkout module stopped"));
  module_.reset();
}

// No save tick runs here: the placement itself writes the register's sale.
TEST_F(CheckoutModuleTest, TheRegistersSaleIsStoredWithItsKeyWhileSentAndEndsWhenPlaced) {
  Build();
  Start();
  SelectStore();
  // Atomic because the handler may run on a thread other than the test's.
  std::atomic<bool> sent_stored = false;
  // The handler looks into the database while the order is still in flight. The sale must already
  // be stored, and its station reference must equal the key in the request, so that a sale
  // restored later carries the key it was sent with.
  server_->On("POST", "/v1/api/orders/42/place-order/", [&](const fakes::RecordedRequest& request) {
    std::string stored;
    if (db_->QueryRow(ctx_, "SELECT snapshot FROM active_cart WHERE id = 'current'").Scan(stored)) {
      auto snapshot = DecodeCartSnapshot(stored);
      sent_stored = snapshot && nlohmann::json::parse(request.body).value("idempotency_key", "") ==
                                    snapshot->StationReference;
    }
    return Json(201, R"({"id": "ord-1", "order_number": "1001", "status": "paid"})");
  });
  const std::shared_ptr<checkout::Cart>& cart = module_->Cart();
  cart->AddItem(SearchResult{.PublicID = "p1", .Name = "Item", .Price = "10", .Currency = "NGN"});
  PaymentState paid;
  paid.OrderTotal = cart->Total();
  // A single cash split over the whole total leaves nothing unpaid.
  paid.Splits.push_back({.MethodID = 3, .MethodCode = "cash", .MethodName = "Cash", .Amount = cart->Total()});

  ASSERT_TRUE(module_->Orders()->PlaceOrderResilient(ctx_, *cart, paid, ""));
  EXPECT_TRUE(sent_stored);
  // The stored row has to go once the order is placed, or the next Start would restore a sale that
  // is already finished.
  std::int64_t rows = -1;
  ASSERT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM active_cart").Scan(rows));
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(cart->IsEmpty()) << "kept on the register for its receipt";
}

TEST_F(CheckoutModuleTest, VoidTargetsTakeTheSelectedStoresCurrency) {
  Build();
  Start();
  OrderDetail detail;
  // The currency is read at the time of the call, so the same order detail gives "" without a
  // store and "NGN" once one is selected.
  EXPECT_EQ(module_->VoidTargetForOrder(detail).Currency, "");
  SelectStore();
  EXPECT_EQ(module_->VoidTargetForOrder(detail).Currency, "NGN");
  // The payload names no currency, so the "NGN" below must come from the store.
  offline_orders::OfflineOrder order{.ID = "o-1", .IdempotencyKey = "key-1", .Payload = "{}"};
  EXPECT_EQ(module_->VoidTargetForOffline(ctx_, order).Currency, "NGN");
}

TEST_F(CheckoutModuleTest, AppPaymentsRunOnTheSignedInStaffAndTheInstallationsSettings) {
  constexpr const char* kSession = "3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5f";
  // Made by hand instead of through Build, because Init has to receive the storefront settings.
  module_ = NewModule(auth_, connect_, {.Clock = clock_});
  ASSERT_TRUE(module_->Init(ctx_, Deps(config::NewProvider({{"checkout.partner_org_id", "org-v"},
                                                            {"checkout.storefront_host", "pay.quarn.test"},
                                                            {"checkout.partner_storefront_host", "pay.vokari.test"}},
                                                           "")
                                           ->Sub("checkout"))));
  EXPECT_FALSE(module_->PosPay());
  // Before Start, loading gives an empty result and not an error, while completing fails because
  // there is no cart to work on.
  EXPECT_EQ(module_->LoadPosPay(ctx_).value(), std::nullopt) << "no app payments before Start";
  EXPECT_TRUE(module_->CompletePosPay(ctx_, "42", "7").error().Is(ErrCheckoutStorageUnavailable));
  // Null dependencies are enough, since only the pointer's identity is compared.
  auto earlier = std::make_shared<PosPayService>(nullptr, nullptr, nullptr, nullptr, StorefrontHosts{});
  module_->SetPosPayService(earlier);
  EXPECT_EQ(module_->PosPay(), earlier);

  Start();
  SelectStore();
  ASSERT_TRUE(module_->PosPay());
  EXPECT_NE(module_->PosPay(), earlier) << "Start builds its own";
  EXPECT_EQ(module_->PosPay()->StoreID(), "42");
  EXPECT_EQ(module_->PosPayActorID(), "7");
  // The selected store gets the general storefront host, not the partner one.
  EXPECT_EQ(module_->CustomerBrand(), (CustomerBrandInfo{"Quarn", "pay.quarn.test"}));
  const std::string path = std::string("/v1/api/pos-pay/store/42/sessions/") + kSession + "/";
  // The till URL in the reply lies on the configured storefront host, which is what lets the
  // session through.
  server_->Script("GET", path, {Json(200, std::string(R"({"id": ")") + kSession + R"(", "store_id": "42",
                                   "currency": "NGN", "amount_minor": 500, "remainder_minor": 500,
                                   "till_url": "https://pay.quarn.test/t/k7q2"})")});
  auto session = module_->PosPay()->Status(ctx_, "42", kSession);
  ASSERT_TRUE(session) << session.error().Message();
  EXPECT_EQ(session->TillURL, "https://pay.quarn.test/t/k7q2") << "the configured storefront";

  // Starts at 0, so the 8 can only come from the callback.
  std::atomic<std::int64_t> hint = 0;
  auto unwatch = module_->WatchPosPay(kSession, [&](std::int64_t revision) { hint = revision; });
  ASSERT_TRUE(events::Publish(*bus_, ctx_, connect::kPosPayUpdated, connect::WSMessage{.SessionID = kSession,
                                                                                         .Revision = 8}));
  EXPECT_TRUE(Eventually([&] { return hint == 8; }));
  // Ended here because the callback refers to the local hint.
  unwatch();

  // The snapshot is taken from a cart with one item, so the empty cart after completion is a real
  // change.
  module_->Cart()->AddItem({.PublicID = "p1", .Name = "Item", .Price = "10", .Currency = "NGN"});
  const PosPayRecovery record{.ActorID = "7", .StoreID = "42", .MintKey = "mint-1", .SessionID = kSession,
                              .Snapshot = module_->Cart()->Snapshot()};
  ASSERT_TRUE(module_->SavePosPay(ctx_, record));
  EXPECT_EQ(module_->LoadPosPay(ctx_).value(), record);
  // Completing does two things, both checked below: it empties the register's cart and removes the
  // saved record.
  ASSERT_TRUE(module_->CompletePosPay(ctx_, "42", "7"));
  EXPECT_TRUE(module_->Cart()->IsEmpty());
  EXPECT_EQ(module_->LoadPosPay(ctx_).value(), std::nullopt);

  connect_->Reachability()->Observe(false);
  EXPECT_TRUE(module_->PosPay()->Status(ctx_, "42", kSession).error().Is(ErrPosPayOffline))
      << "the order service's offline test";
  // Still the one request from before, so the offline check refuses the call without contacting
  // the server.
  EXPECT_EQ(RequestsTo(path).size(), 1u);
}

TEST(FailoverTimeoutTest, OnlyAPositiveConfiguredTimeoutCounts) {
  using Printing = std::optional<connect::StationPrintingConfig>;
  // A missing configuration, 0 and -5 all come out as 0 s; 1 and 45 pass through unchanged.
  const std::vector<std::pair<Printing, std::chrono::seconds>> cases = {
      {std::nullopt, 0s},
      {connect::StationPrintingConfig{.FailoverTimeoutSeconds = 0}, 0s},
      {connect::StationPrintingConfig{.FailoverTimeoutSeconds = -5}, 0s},
      {connect::StationPrintingConfig{.FailoverTimeoutSeconds = 1}, 1s},
      {connect::StationPrintingConfig{.FailoverTimeoutSeconds = 45}, 45s},
  };
  for (const auto& [printing, want] : cases) {
    // On a mismatch the message shows the configured seconds, or -999 when there was no
    // configuration.
    EXPECT_EQ(failoverTimeout(printing), want) << (printing ? printing->FailoverTimeoutSeconds : -999);
  }
}

TEST(FailoverModeTest, OnlyExactlyAutoIsAutomatic) {
  using Printing = std::optional<connect::StationPrintingConfig>;
  // Letter case and spaces count: "Auto" and " auto" both fall back to "prompt", so a mistyped
  // setting never turns on automatic failover.
  const std::vector<std::pair<Printing, std::string>> cases = {
      {std::nullopt, "prompt"},
      {connect::StationPrintingConfig{.FailoverMode = ""}, "prompt"},
      {connect::StationPrintingConfig{.FailoverMode = "Auto"}, "prompt"},
      {connect::StationPrintingConfig{.FailoverMode = " auto"}, "prompt"},
      {connect::StationPrintingConfig{.FailoverMode = "prompt"}, "prompt"},
      {connect::StationPrintingConfig{.FailoverMode = "auto"}, "auto"},
  };
  for (const auto& [printing, want] : cases) {
    EXPECT_EQ(connect::EffectiveFailoverMode(printing), want) << (printing ? printing->FailoverMode : "(none)");
  }
}

}  // namespace
}  // namespace qb::checkout
