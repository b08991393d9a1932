#pragma once

// The window over real parts: the headless driver as its host, a migrated
// database, the in-memory bus, the sign-in state with its analytics over a
// recording sink, and background tasks held until the test runs them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/analytics/facade.h"
#include "internal/modules/analytics/testing/fakes.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::shell::testing {

// A screen that counts its refreshes and fills what it is given.
class CountingPanel final : public Panel, public Refreshable {
 public:
  explicit CountingPanel(std::string id) : id_(std::move(id)) {}
  std::string ID() const override { return id_; }
  std::string Icon() const override { return ""; }
  std::string Title() const override { return id_; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    ++frames;
    return {ctx.constraints.max, 0};
  }
  void Refresh() override { ++refreshes; }

  int frames = 0;
  int refreshes = 0;

 private:
  std::string id_;
};

// The gate screens record that they were drawn; the mode screen hands out
// the choice a test put there.
class FakeModeScreen final : public ModeChoiceScreen {
 public:
  std::string Chosen() override { return std::exchange(pending, ""); }
  void Reset() override { ++resets; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    ++frames;
    return {ctx.constraints.max, 0};
  }
  std::string pending;
  int resets = 0;
  int frames = 0;
};
class FakePairingScreen final : public PairingScreen {
 public:
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    ++frames;
    return {ctx.constraints.max, 0};
  }
  int frames = 0;
};
class FakeSignInScreen final : public SignInScreen {
 public:
  void ShowStoreSelector() override { ++storeSteps; }
  void Reset() override { ++resets; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    ++frames;
    return {ctx.constraints.max, 0};
  }
  int storeSteps = 0;
  int resets = 0;
  int frames = 0;
};

class AppWindowTest : public connect::testing::ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1000, 700}});
    auto made = NewQuarnTheme("light", toolkit::EmbeddedFaces(), toolkit::FontBaking::kBetweenFrames);
    ASSERT_TRUE(made) << made.error().Message();
    theme_ = std::move(*made);
    // The driver draws with its own registry of the same faces.
    theme_->Toolkit.fonts = &driver_->Fonts();
    ASSERT_TRUE(bus_->Start());
    state_->SetAnalytics(analytics::NewFacade(sink_, "anon-1", "1.0.0", log_.Logger(), clock_));
  }
  void TearDown() override {
    window_.reset();
    bus_->Stop();
  }

  // The parts every test starts from; a test changes what it needs, then Make.
  AppWindowParts Parts() {
    return {.host = driver_.get(),
            .theme = theme_.get(),
            .store = db_,
            .bus = bus_,
            .logger = log_.Logger(),
            .clock = &driver_->Steady(),
            .version = "1.2.3 (abcdef0)",
            .startTime = driver_->Wall().Now(),
            .signIn = SignInParts{.state = state_},
            .restored = RestoreWindowState(SettingsRows(*db_), log_.Logger()),
            .modeScreen = modeScreen_,
            .pairingScreen = pairingScreen_,
            .signInScreen = signInScreen_,
            .tasks = &tasks_};
  }
  AppWindow& Make(AppWindowParts parts) {
    window_ = std::make_unique<AppWindow>(std::move(parts));
    return *window_;
  }
  AppWindow& Make() { return Make(Parts()); }

  void Set(const std::string& key, const std::string& value) { SetSetting(*db_, key, value); }
  std::optional<std::string> Setting(const std::string& key) { return SettingOf(*db_, key); }

  void Frame() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { window_->layoutFrame(ctx); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  std::shared_ptr<CountingPanel> Register(const std::string& id) {
    auto panel = std::make_shared<CountingPanel>(id);
    window_->RegisterPanel(panel);
    return panel;
  }
  // Enters a mode through the mode screen, as staff choose one.
  void Choose(const std::string& mode) {
    modeScreen_->pending = mode;
    Frame();
  }
  void SignInStaff() {
    state_->SetFirebaseUID("uid-5");
    state_->SetSession("session-1", auth::UserInfo{.ID = "5", .Email = "ann@shop.co", .FirstName = "Ann"},
                       auth::StoreInfo{.ID = "7", .Name = "Main"});
  }
  // The screens reported to analytics, in order.
  std::vector<std::string> ScreensViewed() const {
    std::vector<std::string> screens;
    for (const std::string& event : sink_->Events()) {
      const auto at = event.find(R"("screen":")");
      if (event.find(R"("screen_viewed")") == std::string::npos || at == std::string::npos) continue;
      const auto from = at + 10;
      screens.push_back(event.substr(from, event.find('"', from) - from));
    }
    return screens;
  }

  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::unique_ptr<QuarnTheme> theme_;
  std::shared_ptr<events::InMemoryBus> bus_ = events::NewInMemoryBus(1, 100, logging::Discard());
  std::shared_ptr<analytics::testing::RecordingSink> sink_ = std::make_shared<analytics::testing::RecordingSink>();
  std::shared_ptr<auth::AuthState> state_ = auth::NewAuthState();
  std::shared_ptr<FakeModeScreen> modeScreen_ = std::make_shared<FakeModeScreen>();
  std::shared_ptr<FakePairingScreen> pairingScreen_ = std::make_shared<FakePairingScreen>();
  std::shared_ptr<FakeSignInScreen> signInScreen_ = std::make_shared<FakeSignInScreen>();
  HeldTasks tasks_;
  std::unique_ptr<AppWindow> window_;
};

}  // namespace qb::shell::testing
