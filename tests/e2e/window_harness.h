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
#include <thread>
#include <tuple>
#include <vector>

#include "cmd/quarn-brenk/register_modules.h"
#include "internal/clock/real_clock.h"
#include "internal/config/load.h"
#include "internal/core/app.h"
#include "internal/modules/auth/auth_state.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/store/sqlite_store.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/compose/new_app_window.h"
#include "internal/ui/compose/testing/headless_window.h"
#include "internal/ui/shell/app_window.h"
#include "internal/ui/shell/theme.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/identity_provider.h"

namespace qb::e2e {

inline constexpr const char* kPairPath = "/v1/public/brenk/pair/";
inline constexpr const char* kRequestPath = "/v1/public/auth/magic-link/request/";
inline constexpr const char* kVerifyPath = "/v1/public/auth/magic-link/verify/";
inline constexpr const char* kSessionsPath = "/v1/api/auth/sessions/";
// Where the till's scan checkout links point.
inline constexpr const char* kStorefrontHost = "pay.quarn.test";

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
    const std::string base = backend_->BaseUrl();
    const std::string file = home_.File("quarn-brenk-e2e.toml");
    std::ofstream(file) << "[app]\ndevice_id = \"\"\n\n[updater]\nmanifest_url = \"https://127.0.0.1:9/latest.json\"\n\n"
                        << "[connect]\nbase_url = \"" << base << "\"\n\n[auth]\nfirebase_api_key = \"e2e-key\"\n"
                        << "firebase_sign_in_base_url = \"" << base << "\"\nfirebase_token_url = \"" << base
                        << "/v1/token\"\n\n[checkout]\nstorefront_host = \"" << kStorefrontHost << "\"\n";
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
    identity_ = fakes::FakeIdentityProvider::Serve(*backend_, {.subject = "uid-42"});
    backend_->Script("POST", kPairPath,
                     {Json(200, R"({"device":{"id":"dev-1","store":7,"name":"Front till"},)"
                                R"("access_token":"acc-1","refresh_token":"ref-1"})")});
    backend_->OnWebSocket("/ws/brenk/dev-1/");
    backend_->Script("POST", kRequestPath, {Json(200, "{}")});
    backend_->Script("POST", kVerifyPath, {Json(200, R"({"custom_token":"custom-1"})")});
    backend_->Script("POST", kSessionsPath, {Json(201, R"({"session_token":"session-1","id":"9"})")});
    backend_->Script("DELETE", "/v1/api/auth/sessions/current/", {Json(204, "")});
    backend_->Script("GET", "/v1/api/users/uid-42/uid/",
                     {Json(200, R"({"id": 17, "first_name": "Ann", "last_name": "Obi", "email": "ann@shop.co",
                       "stores": [{"id": 1, "name": "Zoo Lane", "currency": "NGN", "organization": {"id": 7, "name": "Beta"}},
                                  {"id": 2, "name": "Harbour", "currency": "GBP", "organization": {"id": 8, "name": "Alpha"}}],
                       "store_roles": [{"role": "cashier", "store_id": 2}]})")});
    backend_->Script("GET", "/v1/api/users/permissions/2/", {Json(200, R"({"permissions":[]})")});
  }

  // The core, its modules and the window, as the program builds them, with
  // the modules started.
  void Build() {
    auto config = config::Load(logging::Discard());
    ASSERT_TRUE(config) << config.error().Message();
    app_ = core::App::FromConfig(*config, {.log_writer = log_.Writer()});
    modules_ = cli::RegisterModules(*app_, {.version = "v0.0.1"});
    ASSERT_TRUE(app_->Prepare(Context::Background()));
    core::AppDeps deps = app_->Deps();
    // Tall enough for the payment step's rows below its check-in QR. The
    // composed window keeps the real clock, so its frames do too, as the
    // program's window draws them.
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1200, 1400}, .clock = &realClock_});
    auto made = compose::NewAppWindow(
        {.Store = deps.Store,
         .EventBus = deps.EventBus,
         .Config = deps.Config,
         .Logger = logging::Default(),
         .Version = "v0.0.1",
         .RunContext = runCtx_,
         .ConnectModule = modules_.Connect,
         .AuthModule = modules_.Auth,
         .CheckoutModule = modules_.Checkout,
         .IncomingOrdersModule = modules_.IncomingOrders},
        [this](const toolkit::WindowOptions&, shell::QuarnTheme& theme) {
          theme.Toolkit.fonts = &driver_->Fonts();
          return Result<std::unique_ptr<compose::HostWindow>>(std::make_unique<compose::testing::HeadlessWindow>(*driver_));
        });
    ASSERT_TRUE(made) << made.error().Message();
    window_ = std::move(*made);
    // The print services print through the scheduler CUPS_SERVER names.
    ASSERT_TRUE(window_->App().StartServices());
    // As the program's module task: started in order, stopped when the run
    // context ends.
    // Its own copy of the run context: a rebuild after a crash runs under a
    // new one while this core keeps waiting on its own.
    modulesTask_ = std::thread([app = app_.get(), ctx = runCtx_] { (void)app->Start(ctx); });
    ASSERT_TRUE(app_->Started().WaitFor(std::chrono::seconds(20)));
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
    if (!app_) return;
    window_->App().shutdown();
    cancelRun_();
    if (modulesTask_.joinable()) modulesTask_.join();
    app_->Shutdown();
    window_.reset();
    app_.reset();
    std::tie(runCtx_, cancelRun_) = WithCancel(Context::Background());
  }

  // What a crash leaves: the core, its modules and the window are left as
  // they run, with no Cancel, suspend or module stop, and a new core and
  // window are built over the same profile. Only the old window's services
  // stop, so that the new one can take the local API's port; the old parts
  // go at the end of the test.
  void CrashAndRebuild() {
    window_->App().shutdown();
    crashed_.push_back(Crashed{.app = std::move(app_),
                               .modulesTask = std::move(modulesTask_),
                               .modules = std::move(modules_),
                               .window = std::move(window_),
                               .driver = std::move(driver_),
                               .cancelRun = cancelRun_});
    modules_ = {};
    std::tie(runCtx_, cancelRun_) = WithCancel(Context::Background());
    Build();
  }
  void StopCrashed() {
    for (Crashed& c : crashed_) {
      c.cancelRun();
      if (c.modulesTask.joinable()) c.modulesTask.join();
      c.app->Shutdown();
      c.window.reset();
      c.app.reset();
    }
    crashed_.clear();
  }

  void Frame() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { window_->App().layoutFrame(ctx); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Frames until `done` holds, bounded on the frames' own clock; the
  // window's tasks and the bus run on threads of their own.
  bool FramesUntil(const std::function<bool()>& done) {
    for (const clock::SteadyTime deadline = realClock_.SteadyNow() + std::chrono::seconds(20);
         realClock_.SteadyNow() < deadline;) {
      Frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  bool Shows(std::string_view text) const {
    for (const auto& i : driver_->Record().items) {
      if (i.kind == toolkit::DrawnItem::Kind::kText && i.text == text) return true;
    }
    return false;
  }
  // The frame's texts joined by spaces, so that a wrapped line reads whole.
  bool ShowsWrapped(std::string_view text) const {
    std::string all;
    for (const auto& i : driver_->Record().items) {
      if (i.kind == toolkit::DrawnItem::Kind::kText) all += i.text + " ";
    }
    return all.find(text) != std::string::npos;
  }
  static toolkit::Point Middle(toolkit::Rect r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
  void ClickText(std::string_view text) {
    for (const auto& i : driver_->Record().items) {
      if (i.kind != toolkit::DrawnItem::Kind::kText || i.text != text) continue;
      driver_->Click(Middle(i.rect));
      Frame();
      return;
    }
    ADD_FAILURE() << "no text " << text;
  }
  // Types into the first text field drawn.
  void Type(const std::string& text) {
    for (const auto& a : driver_->Record().areas) {
      if (a.role != toolkit::Role::kTextField) continue;
      driver_->Click(Middle(a.rect));
      Frame();
      break;
    }
    driver_->Text(text);
    Frame();
  }
  // The mode choice's card `title`, with "Remember my selection" ticked
  // first when `remember`.
  void EnterMode(std::string_view title, bool remember) {
    ASSERT_TRUE(FramesUntil([&] { return Shows(title); })) << "the mode choice";
    if (remember) ClickText("Remember my selection");
    ClickText(title);
  }
  // A code typed into the pairing screen pairs the till.
  void PairTill() {
    ASSERT_TRUE(FramesUntil([&] { return Shows("Pair Device"); })) << "the pairing screen";
    Type("abc123");
    // The button reads "Pairing..." while the attempt runs, so the screen is
    // left behind only once the reply's name, saved last, is in.
    ASSERT_TRUE(FramesUntil([&] {
      return Count("SELECT COUNT(*) FROM settings WHERE key = 'device_name' AND value = 'Front till'") == 1 &&
             !Shows("Pair Device");
    })) << "the name from the reply";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM brenk_auth WHERE device_id = 'dev-1'"), 1);
  }
  // An e-mail code and a store of two organisations, until the sidebar
  // names the store, the store is remembered for the staff member and this
  // sign-in's topics are out.
  void SignIn() {
    const std::size_t announced = Announced().size();
    ASSERT_TRUE(FramesUntil([&] { return Shows("Send code"); })) << "the sign-in screen";
    Type("ann@shop.co");
    ClickText("Send code");
    ASSERT_TRUE(FramesUntil([&] { return Shows("Verification code"); }));
    Type("123456");
    ASSERT_TRUE(FramesUntil([&] { return Shows("Select store"); }));
    EXPECT_TRUE(Shows("ALPHA"));
    EXPECT_TRUE(Shows("BETA"));
    ClickText("Harbour");
    const char* lastStore =
        "SELECT COUNT(*) FROM user_preferences WHERE email = 'ann@shop.co' AND last_store_id = '2'";
    ASSERT_TRUE(FramesUntil([&] {
      return window_->App().sidebar().StoreName == "Harbour" && Count(lastStore) == 1 &&
             Announced().size() >= announced + 2;
    }));
  }
  std::size_t Requests(std::string_view method, std::string_view path) const {
    std::size_t n = 0;
    for (const auto& r : backend_->Requests()) n += r.method == method && r.path == path;
    return n;
  }
  std::int64_t Count(const std::string& sql) {
    std::int64_t n = -1;
    EXPECT_TRUE(app_->Deps().Store->QueryRow(Context::Background(), sql).Scan(n));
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
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::pair<Context, CancelFunc> run_ = WithCancel(Context::Background());
  Context& runCtx_ = run_.first;
  CancelFunc& cancelRun_ = run_.second;
  std::unique_ptr<core::App> app_;
  std::thread modulesTask_;
  cli::WindowModules modules_;
  std::unique_ptr<compose::ComposedWindow> window_;
  std::mutex mu_;
  std::vector<std::string> announced_;  // guarded by mu_
  struct Crashed {
    std::unique_ptr<core::App> app;
    std::thread modulesTask;
    cli::WindowModules modules;
    std::unique_ptr<compose::ComposedWindow> window;
    std::unique_ptr<toolkit::testing::Headless> driver;
    CancelFunc cancelRun;
  };
  std::vector<Crashed> crashed_;
};

}  // namespace qb::e2e
