#pragma once

// The composed window as the program builds it, driven in-process through
// the headless driver over the fake backend, with the private CUPS
// scheduler under its print services.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "internal/clock/real_clock.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/shell/window/app_window.h"
#include "tests/e2e/cashier_steps.h"
#include "tests/e2e/composed_till.h"
#include "tests/e2e/till_backend.h"
#include "tests/e2e/till_hand.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/identity_provider.h"

namespace qb::e2e {

inline fakes::Reply Json(int status, std::string body) {
  return {.status = status, .body = std::move(body), .content_type = "application/json"};
}

// The backend of one till, paired as "dev-1" at store 7, whose staff member
// works in two stores of two organisations, and a profile in a private HOME
// that points at it.
class WindowHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!cups_.Use()) return;
    env_.UnsetPrefixed("QUARN_BRENK_");
    env_.Set("HOME", home_.path().string());
    env_.Set("QUARN_BRENK_PROFILE", "e2e");
    ServeTill();
    const std::string file = home_.File("quarn-brenk-e2e.toml");
    std::ofstream(file) << TillConfig(backend_->BaseUrl());
    env_.Set("QUARN_BRENK_CONFIG_FILE", file);
    saved_default_ = logging::Default();
  }
  void TearDown() override {
    Stop();
    StopCrashed();
    logging::SetDefault(saved_default_);
  }

  // The routes of pairing, sign-in and the staff member's stores, on the
  // backend as it now runs.
  void ServeTill() {
    identity_ = fakes::FakeIdentityProvider::Serve(*backend_, {.subject = kIdentitySubject});
    Serve(TillRoutes());
    backend_->OnWebSocket(kDeviceSocketPath);
  }
  void Serve(const std::vector<TillRoute>& routes) {
    for (const TillRoute& r : routes) backend_->Script(r.method, r.path, {Json(r.status, r.body)});
  }

  // The core, its modules and the window, as the program builds them, with
  // the modules started.
  void Build() {
    ASSERT_TRUE(ComposeTill({.run = runCtx_, .clock = &realClock_, .logWriter = log_.Writer()}, till_));
    core::AppDeps deps = app_->Deps();
    for (std::string_view topic : {kiosk::kUserLoggedIn.Name, kiosk::kPermissionsLoaded.Name}) {
      deps.EventBus->Subscribe(std::string(topic), [this, topic](const Context&, const events::Event&) {
        std::lock_guard lock(mu_);
        announced_.emplace_back(topic);
        return Ok();
      });
    }
  }
  // The sign-in topics published so far, in order.
  std::vector<std::string> Announced() {
    std::lock_guard lock(mu_);
    return announced_;
  }
  // As the window's shutdown and the module stop do.
  void Stop() {
    StopTill(till_, cancelRun_);
    till_ = {};
    std::tie(runCtx_, cancelRun_) = WithCancel(Context::Background());
  }

  // What a crash leaves: the core, its modules and the window are left as
  // they run, with no Cancel, suspend or module stop, and a new core and
  // window are built over the same profile. Only the old window's services
  // stop, so that the new one can take the local API's port; the old parts
  // go at the end of the test.
  void CrashAndRebuild() {
    window_->App().shutdown();
    crashed_.push_back({std::exchange(till_, {}), cancelRun_});
    std::tie(runCtx_, cancelRun_) = WithCancel(Context::Background());
    Build();
  }
  void StopCrashed() {
    for (auto& [till, cancelRun] : crashed_) StopTill(till, cancelRun);
    crashed_.clear();
  }

  TillHand Hand() { return TillHand(*driver_, *window_, realClock_); }
  void Frame() { ASSERT_TRUE(Hand().Frame()); }
  bool FramesUntil(const std::function<bool()>& done) { return Hand().FramesUntil(done); }
  bool Shows(std::string_view text) { return Hand().Shows(text); }
  bool ShowsWrapped(std::string_view text) { return Hand().ShowsWrapped(text); }
  void ClickText(std::string_view text) { EXPECT_TRUE(Hand().ClickText(text)) << "no text " << text; }
  // Types into the first text field drawn.
  void Type(const std::string& text) { EXPECT_TRUE(Hand().Type(text)); }
  // The mode choice's card `title`, with "Remember my selection" ticked
  // first when `remember`.
  void EnterMode(std::string_view title, bool remember) {
    TillHand hand = Hand();
    ASSERT_TRUE(e2e::EnterMode(hand, title, remember));
  }
  // A code typed into the pairing screen pairs the till.
  void PairTill() {
    TillHand hand = Hand();
    ASSERT_TRUE(e2e::PairTill(till_, hand));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM brenk_auth WHERE device_id = 'dev-1'"), 1);
  }
  // An e-mail code and a store of two organisations, until the sidebar
  // names the store, the store is remembered for the staff member and this
  // sign-in's topics are out.
  void SignIn() {
    const std::size_t announced = Announced().size();
    TillHand hand = Hand();
    ASSERT_TRUE(ReachStoreChoice(hand));
    EXPECT_TRUE(Shows("ALPHA"));
    EXPECT_TRUE(Shows("BETA"));
    ASSERT_TRUE(ChooseHarbour(till_, hand));
    ASSERT_TRUE(FramesUntil([&] { return Announced().size() >= announced + 2; }));
  }
  std::size_t Requests(std::string_view method, std::string_view path) const {
    std::size_t n = 0;
    for (const auto& r : backend_->Requests()) n += r.method == method && r.path == path;
    return n;
  }
  std::int64_t Count(const std::string& sql) {
    const std::int64_t n = e2e::Count(till_, sql);
    EXPECT_GE(n, 0) << sql;
    return n;
  }

  print::testing::CUPSScheduler cups_;
  testsupport::TempDir home_;
  testsupport::ScopedEnv env_;
  testsupport::CapturedLog log_;
  logging::Logger saved_default_ = logging::Discard();
  std::unique_ptr<fakes::HttpFake> backend_ = fakes::HttpFake::Start();
  std::shared_ptr<fakes::FakeIdentityProvider> identity_;
  clock::RealClock realClock_;
  std::pair<Context, CancelFunc> run_ = WithCancel(Context::Background());
  Context& runCtx_ = run_.first;
  CancelFunc& cancelRun_ = run_.second;
  ComposedTill till_;
  // The parts of the till now composed.
  std::unique_ptr<core::App>& app_ = till_.app;
  cli::WindowModules& modules_ = till_.modules;
  std::unique_ptr<toolkit::testing::Headless>& driver_ = till_.driver;
  std::unique_ptr<compose::ComposedWindow>& window_ = till_.window;
  std::mutex mu_;
  std::vector<std::string> announced_;  // guarded by mu_
  std::vector<std::pair<ComposedTill, CancelFunc>> crashed_;
};

}  // namespace qb::e2e
