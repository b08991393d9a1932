// The sign-in screen's scenes: the real sign-in module over a fake backend
// and its identity provider, the screen driven through a headless driver.
#include <chrono>
#include <string>

#include "internal/config/file_provider.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/platform/key_store.h"
#include "internal/store/sqlite_store.h"
#include "internal/ui/panels/auth/login_screen.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"
#include "internal/ui/toolkit/window/window.h"
#include "tests/fakes/http_fake.h"
#include "tests/fakes/identity_provider.h"
#include "tests/screens/screen_stage.h"

namespace qb::screens {
namespace {

using Road = SignInScene::Road;

// The road decides both the steps driveSignIn takes and the stores the fake backend returns.
constexpr SignInScene kSignInScenes[] = {
    {"sign-in-email", Road::kEmailSuggestions}, {"sign-in-phone", Road::kPhone},
    {"sign-in-picker-empty", Road::kPickerEmpty}, {"sign-in-error", Road::kError},
    {"sign-in-code", Road::kCodeEmpty},          {"sign-in-code-typed", Road::kCodeTyped},
    {"sign-in-verifying", Road::kVerifying},     {"sign-in-stores", Road::kStoresOneOrg},
    {"sign-in-stores-headed", Road::kStoresHeaded},
};

using connect::testing::Json;

// The headed list has stores from two organizations, with neither names nor organizations in
// alphabetical order, and a last store with no organization and an empty currency. Every other
// road gets two stores of a single organization.
std::string StoresReply(Road road) {
  const std::string stores =
      road == Road::kStoresHeaded
          ? R"([{"id": 1, "name": "Zoo Lane", "currency": "NGN", "organization": {"id": 7, "name": "Beta Foods"}},
               {"id": 2, "name": "Harbour", "currency": "GBP", "organization": {"id": 8, "name": "Alpha Retail"}},
               {"id": 3, "name": "Marina", "currency": "GBP", "organization": {"id": 8, "name": "Alpha Retail"}},
               {"id": 4, "name": "Corner Shop", "currency": ""}])"
          : R"([{"id": 1, "name": "Ikeja Mall", "currency": "NGN", "organization": {"id": 7, "name": "Beta Foods"}},
               {"id": 2, "name": "Lekki", "currency": "NGN", "organization": {"id": 7, "name": "Beta Foods"}}])";
  return R"({"id": 17, "first_name": "Ann", "last_name": "Obi", "email": "ann@shop.co", "stores": )" + stores +
         R"(, "store_roles": []})";
}

// Relies on the order in which Road declares its values: kCodeEmpty and everything after it ask
// for a code first. driveSignIn compares roads the same way, so a new value must be placed with
// care.
bool IsCodeRoad(Road road) { return road >= Road::kCodeEmpty; }

}  // namespace

std::span<const SignInScene> SignInScenes() { return kSignInScenes; }

// Builds the backend, then the connect module, then the sign-in module, then the screen, each
// needing the one before. The screen is driven to its state before the app window is made around
// it. On failure the half-built stage is dropped with the returned error.
Result<std::unique_ptr<ScreenStage>> ScreenStage::NewSignIn(const SignInScene& scene, toolkit::Point sizeDp,
                                                            const StageLook& look) {
  auto stage = Open(sizeDp, look);
  if (!stage) return stage;
  auto& s = **stage;
  const Context ctx = Context::Background();
  s.backend_ = fakes::HttpFake::Start();
  // The subject has to match the uid in the user path scripted below, or the lookup after sign-in
  // finds no reply.
  s.identity_ = fakes::FakeIdentityProvider::Serve(*s.backend_, {.subject = "uid-1"});
  s.backend_->Script("POST", "/v1/public/auth/magic-link/request/", {Json(200, "{}")});
  s.backend_->Script("POST", "/v1/public/auth/magic-link/verify/", {Json(200, R"({"custom_token":"c-1"})")});
  s.backend_->Script("POST", "/v1/api/auth/sessions/", {Json(201, R"({"session_token":"s-1","id":"9"})")});
  s.backend_->Script("GET", "/v1/api/users/uid-1/uid/", {Json(200, StoresReply(scene.road))});
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // The rows must exist before LoadSuggestions runs further down. All three carry the same time,
  // so last_used does not rank them.
  for (const char* address : {"ann@shop.co", "tunde@shop.co", "front.desk@shop.co"}) {
    if (auto added = s.db_->Exec(ctx, "INSERT INTO recent_emails (email, last_used) VALUES (?, ?)", address, now);
        !added) {
      return FailWrap(added.error(), "add recent address");
    }
  }

  auto bus = std::make_shared<events::testing::RecordingBus>();
  // The backend, sign-in and token addresses all lead to the one fake server, so it has to be
  // started before this. Each module sees only its own section through Sub().
  auto settings = config::NewProvider({{"connect.base_url", s.backend_->BaseUrl()},
                                       {"auth.firebase_api_key", "gallery-key"},
                                       {"auth.firebase_sign_in_base_url", s.backend_->BaseUrl()},
                                       {"auth.firebase_token_url", s.backend_->BaseUrl() + "/v1/token"}},
                                      "");
  s.module_ = connect::NewModule({.Keys = platform::NewFileKeyStore(s.dir_ / "keys")});
  core::ModuleDeps deps{.Store = s.db_, .EventBus = bus, .Config = settings->Sub("connect"),
                        .DeviceID = "01HZXW3QGALLERY000000000000", .AppVersion = "0.0.0"};
  if (auto ready = s.module_->Init(ctx, deps); !ready) return FailWrap(ready.error(), "cloud link");
  s.staff_ = auth::NewAuthState();
  s.auth_ = auth::NewModule(s.staff_, {.Keys = platform::NewFileKeyStore(s.dir_ / "keys"),
                                       .Profile = [] { return std::string(); }});
  // The client is asked for at each call rather than kept, and the capture shares ownership of the
  // connect module, so it lives as long as the callback does.
  s.auth_->SetClientSource([connect = s.module_] { return connect->APIClient(); });
  // The same deps serve both modules; only the configuration section changes, after the connect
  // module's Init is done with the first one.
  deps.Config = settings->Sub("auth");
  if (auto ready = s.auth_->Init(ctx, deps); !ready) return FailWrap(ready.error(), "sign-in");
  if (auto started = s.auth_->Start(ctx); !started) return FailWrap(started.error(), "sign-in start");

  // The screen's logo goes to the window's textures; its input and its
  // frame queue are the driver's.
  s.driver_ = toolkit::testing::Headless::New({.sizeDp = sizeDp, .density = look.density});
  s.driver_->SetTextures(&s.window_->Textures());
  // Sign-in attempts wait here until driveSignIn runs them, which lets kVerifying stop while the
  // check is still pending.
  s.attempts_ = std::make_unique<shell::testing::HeldTasks>();
  s.login_ = login::NewLoginScreen(s.auth_, *s.driver_, logging::Discard(), *s.attempts_);
  s.login_->LoadSuggestions();
  if (auto driven = s.driveSignIn(scene); !driven) return Fail(driven.error());

  shell::AppWindowParts parts = s.Parts();
  // The window gets the same state object as the sign-in module, so both look at one sign-in.
  parts.signIn = shell::SignInParts{.state = s.staff_};
  parts.signInScreen = s.login_;
  s.app_ = std::make_unique<shell::AppWindow>(std::move(parts));
  return stage;
}

Status ScreenStage::driveSignIn(const SignInScene& scene) {
  // The cast holds because NewSignIn puts a HeldTasks in attempts_ before calling this.
  auto& held = static_cast<shell::testing::HeldTasks&>(*attempts_);
  // Keeps a frame's failure while the steps go on: a later good frame does not clear it, and it is
  // returned at the end.
  Status drawn = Ok();
  auto frame = [&] {
    auto d = driver_->Frame([&](toolkit::Context& c) { login_->Layout(c, driver_->theme()); });
    if (!d) drawn = Fail(d.error());
  };
  auto at = [&](const toolkit::RecordedArea& a) {
    return toolkit::Point{(a.rect.x0 + a.rect.x1) / 2, (a.rect.y0 + a.rect.y1) / 2};
  };
  // Clicks the first area that matches, then draws the frame that takes the click. With no match
  // it only draws, so a changed label shows in the picture and not as an error.
  auto click = [&](auto matches) {
    for (const auto& a : driver_->Record().areas) {
      if (!matches(a)) continue;
      driver_->Click(at(a));
      break;
    }
    frame();
  };
  auto clickDescribed = [&](std::string_view prefix) {
    click([&](const toolkit::RecordedArea& a) { return a.description.starts_with(prefix); });
  };
  auto type = [&](std::string text) {
    click([](const toolkit::RecordedArea& a) { return a.role == toolkit::Role::kTextField; });
    driver_->Text(std::move(text));
    frame();
  };
  // A frame is drawn between rounds because the outcome of one task may lead the screen to queue
  // the next. Ten rounds at most keep a task that queues itself again from looping forever.
  auto settle = [&] {
    for (int i = 0; i < 10 && held.Held() > 0; ++i) {
      held.RunAll();
      frame();
    }
  };
  // Needs the whole text to match, unlike clickDescribed, which takes a prefix so that "Phone
  // country:" matches whatever country follows it.
  auto clickText = [&](std::string_view text) {
    for (const auto& i : driver_->Record().items) {
      if (i.kind == toolkit::DrawnItem::Kind::kText && i.text == text) {
        driver_->Click({(i.rect.x0 + i.rect.x1) / 2, (i.rect.y0 + i.rect.y1) / 2});
        break;
      }
    }
    frame();
  };

  frame();
  switch (scene.road) {
    case Road::kEmailSuggestions:
      break;
    case Road::kPhone:
      clickDescribed("Sign in with phone");
      type("803 555 01");
      break;
    case Road::kPickerEmpty:
      clickDescribed("Sign in with phone");
      clickDescribed("Phone country:");
      frame();  // the search takes the focus
      // Typed straight into the focused search, since type() would first click the first text
      // field on the screen. No country has this name, so the list comes up empty.
      driver_->Text("atlantis");
      frame();
      break;
    case Road::kError:
      // The address has no @ sign, so it is not a valid one. No settle() follows, and any queued
      // work stays held.
      type("ann.shop.co");
      clickText("Send code");
      break;
    default:
      break;
  }
  // These roads build on each other. All of them request a code and settle; kCodeTyped enters
  // three of its characters; kVerifying enters all six and leaves the attempt held; the store
  // roads settle once more, so the scripted verify, session and user replies are used.
  if (IsCodeRoad(scene.road)) {
    type("ann@shop.co");
    clickText("Send code");
    settle();
    if (scene.road == Road::kCodeTyped) type("k4x");
    if (scene.road >= Road::kVerifying) type("k4x9qa");
    if (scene.road >= Road::kStoresOneOrg) settle();
  }
  // Every tween at rest.
  driver_->Steady().Advance(std::chrono::seconds(1));
  frame();
  return drawn;
}

Result<print::Image> ScreenStage::ShootSignIn(bool dark) {
  app_->setThemeMode(std::string(dark ? shell::kDarkMode : shell::kLightMode));
  app_->handleModeSwitch(std::string(shell::kCheckoutMode));
  auto layout = [&](toolkit::Context& ctx) { app_->layoutFrame(ctx); };
  // The image of this first capture is dropped and only its error matters; the picture returned is
  // the one from Settle.
  if (auto entered = window_->Capture(layout); !entered) return entered;
  return Settle(layout, dark);
}

}  // namespace qb::screens
