#pragma once

// The scan checkout over the real checkout module: the real pos-pay service
// over the REST client against the fake backend's pos-pay routes, its
// recovery records in the migrated SQLite file, the receipt service on a
// spooler whose workers are idle, the analytics facade over its recording
// sink. The wizard draws in the headless driver, whose steady clock is the
// capability cache's and the refresh policy's, and its background work waits
// until the test runs it.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/modules/analytics/facade.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"
#include "internal/modules/checkout/testing/module_fixture.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/checkout/voids/requests/void_topics.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/store/migrate.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/payment/testing/app_payment_probe.h"
#include "internal/ui/panels/payment/testing/payment_wizard_probe.h"
#include "internal/ui/panels/register/testing/station_printing.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/testing/recording_textures.h"
#include "tests/fakes/pos_pay_backend.h"

namespace qb::payment_panel::testing {

inline constexpr const char* kScanSessionID = "3f2b8c1e-6a4d-4c2b-9e1f-0a1b2c3d4e5f";
inline constexpr const char* kScanHost = "pay.quarn.test";
inline constexpr const char* kPartnerScanHost = "pay.vokari.test";
// The organisation whose stores show the partner brand.
inline constexpr const char* kPartnerOrgID = "org-v";
inline constexpr const char* kScanMethodsPath = "/v1/api/payment-methods/store/42/";
inline constexpr const char* kScanChannelsPath = "/v1/api/fulfillment/42/channels/";
inline constexpr const char* kScanVoidsPath = "/v1/api/orders/42/voids/";
// The pos-pay requests' limit: short, so that a late reply ends a test soon,
// yet far above what a loaded machine takes for a request and its retry.
inline constexpr std::chrono::milliseconds kScanLimit{2000};

class ScanCheckoutTest : public checkout::testing::ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // Each refresh of the void inbox ends by saying the inbox changed.
    unsubscribeVoidRefreshes_ = events::Subscribe(*bus_, checkout::kVoidsChanged,
                                                  [this](const Context&, const events::NoPayload&) {
                                                    ++voidRefreshesEnded_;
                                                    return Ok();
                                                  });
    server_->Script("GET", "/v1/api/customers/42/checkout/", {connect::testing::Json(200, "[]")});
    server_->Script("DELETE", "/v1/api/auth/sessions/current/", {fakes::Reply{.status = 204}});
    ServeStoreLists();
    pay_ = std::make_unique<fakes::PosPayBackend>(*server_, "42", kScanHost, kScanSessionID);
    moduleConfig_ = config::NewProvider({{"checkout.partner_org_id", kPartnerOrgID},
                                         {"checkout.storefront_host", kScanHost},
                                         {"checkout.partner_storefront_host", kPartnerScanHost}},
                                        "")
                        ->Sub("checkout");
    staff_->SetAnalytics(analytics_);
    staff_->SetFirebaseUID("firebase-ada");
    SelectStore();
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1280, 800}});
    driver_->SetTextures(&textures_);
    Boot();
    module_->Cart()->AddItem({.PublicID = "d1", .Name = "Suya", .Price = "100", .Currency = "NGN"});
  }
  void TearDown() override {
    unsubscribeVoidRefreshes_();
    wizard_.reset();
    ModuleTest::TearDown();
    spooler_.reset();
  }

  // The module and the wizard as the program starts them.
  void Boot() {
    spooler_ = std::make_unique<register_panel::testing::TestSpooler>(*db_, *clock_, *bus_, printer_, nullptr);
    Build();
    module_->SetReceiptSpooler(&spooler_->spooler);
    ASSERT_TRUE(module_->Start(ctx_));
    module_->SetPosPayService(std::make_shared<checkout::PosPayService>(
        [staff = staff_] { return staff->Analytics(); }, checkout::NewAPIClientPosPayAPI(connect_->APIClient()),
        [reach = followReachability_ ? connect_->Reachability() : nullptr] {
          return reach && reach->DefinitelyOffline();
        },
        [staff = staff_] { return staff->Store() ? staff->Store()->ID : std::string(); },
        checkout::StorefrontHosts{.Product = kScanHost, .Partner = kPartnerScanHost}, kScanLimit));
    wizard_ = std::make_unique<PaymentWizard>(
        module_, screen_kit::RegisterHost{.window = driver_.get(), .tasks = &held_, .clock = &driver_->Steady()},
        log_.Logger());
  }
  // What a crash leaves (no Cancel, no Save and leave, work not taken up),
  // then a start over the same database file, opened again.
  void Restart() {
    held_.Take();
    wizard_.reset();
    ASSERT_TRUE(module_->Stop(ctx_));
    module_.reset();
    auto reopened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    ASSERT_TRUE(reopened);
    db_ = std::move(*reopened);
    ASSERT_TRUE(store::RunMigrations(ctx_, db_->DB(), logging::Discard()));
    Boot();
  }

  // What the screens read of the store in the background: its payment
  // methods (Cash and Card), no channels and no open voids.
  void ServeStoreLists() {
    server_->Script("GET", kScanVoidsPath, {connect::testing::Json(200, "[]")});
    server_->Script("GET", kScanMethodsPath,
                    {connect::testing::Json(
                        200, R"([{"id": 1, "name": "Cash", "is_active": true, "type": {"id": 1, "code": "cash"}},
                                 {"id": 3, "name": "Card", "is_active": true, "type": {"id": 3, "code": "card"}}])")});
    server_->Script("GET", kScanChannelsPath, {connect::testing::Json(200, "[]")});
  }
  PaymentWizard& W() { return *wizard_; }
  AppPayment* Scan() { return PaymentWizardProbe::AppPay(*wizard_); }
  // Runs the held work and takes up its results until nothing is left.
  void Settle() {
    for (int round = 0; round < 20; ++round) {
      std::vector<clock::Task> work = held_.Take();
      if (work.empty()) return;
      for (clock::Task& task : work) task();
      if (AppPayment* scan = Scan()) scan->receive();
    }
    FAIL() << "the scan checkout never settled";
  }
  // A frame of the wizard.
  void Frame() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { wizard_->LayoutInline(ctx, driver_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // The stored record of Ada at store 42; none without one.
  std::optional<checkout::PosPayRecovery> Stored() {
    auto loaded = module_->LoadPosPay(ctx_);
    EXPECT_TRUE(loaded) << loaded.error().Message();
    return loaded ? *loaded : std::nullopt;
  }
  // From now on writes to active_cart fail.
  void BreakActiveCartWrites() {
    ASSERT_TRUE(db_->Exec(ctx_, "CREATE TRIGGER scan_no_insert BEFORE INSERT ON active_cart "
                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    ASSERT_TRUE(db_->Exec(ctx_, "CREATE TRIGGER scan_no_delete BEFORE DELETE ON active_cart "
                                "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  }
  void MendActiveCartWrites() {
    ASSERT_TRUE(db_->Exec(ctx_, "DROP TRIGGER scan_no_insert"));
    ASSERT_TRUE(db_->Exec(ctx_, "DROP TRIGGER scan_no_delete"));
  }
  // The analytics events of that name, as sent.
  std::vector<nlohmann::json> Tracked(const std::string& name) const {
    std::vector<nlohmann::json> found;
    for (const std::string& line : sink_->Events()) {
      auto event = nlohmann::json::parse(line);
      if (event["event_name"] == name) found.push_back(std::move(event));
    }
    return found;
  }
  std::size_t ReceiptJobs(const std::string& where) {
    std::int64_t count = -1;
    EXPECT_TRUE(db_->QueryRow(ctx_, "SELECT COUNT(*) FROM receipt_jobs WHERE " + where).Scan(count));
    return static_cast<std::size_t>(count);
  }

  // Waits for the void requests under way to end: one still under way when a
  // test says the backend is out of reach would find it reachable again. Each
  // refresh of the inbox ends by saying the inbox changed; the manager's
  // passes take turns, so one more waits for the last.
  void SettleVoidRequests() {
    const std::vector<fakes::RecordedRequest> voids = RequestsTo(kScanVoidsPath);
    const auto seen =
        static_cast<std::size_t>(std::ranges::count(voids, "status=waiting", &fakes::RecordedRequest::query));
    ASSERT_TRUE(testsupport::Eventually([&] { return voidRefreshesEnded_.load() >= seen; }));
    module_->Voids()->SyncOnce(ctx_);
  }

  // Whether the pos-pay requests fail at once while the backend is judged
  // unreachable, as in the program; set before SetUp. Off, every request is sent.
  bool followReachability_ = false;
  events::UnsubscribeFunc unsubscribeVoidRefreshes_;
  std::atomic<std::size_t> voidRefreshesEnded_ = 0;
  std::unique_ptr<fakes::PosPayBackend> pay_;
  std::shared_ptr<analytics::testing::RecordingSink> sink_ = std::make_shared<analytics::testing::RecordingSink>();
  analytics::Facade analytics_ = analytics::NewFacade(sink_, "device-1", "1.0.0", logging::Discard(), clock_);
  std::shared_ptr<print::testing::FakeBasicDriver> printer_ = std::make_shared<print::testing::FakeBasicDriver>();
  std::unique_ptr<register_panel::testing::TestSpooler> spooler_;
  shell::testing::HeldTasks held_;
  toolkit::testing::RecordingTextures textures_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::unique_ptr<PaymentWizard> wizard_;
};

}  // namespace qb::payment_panel::testing
