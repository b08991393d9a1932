#pragma once

// The duties screen over the real sign-in and cloud-link modules
// (SignedInModules) and the fake backend, which answers the roster calls only with the staff session
// of the member signed in. The screen's requests wait in the held runner
// until the test runs them; the headless driver's wall clock is the one the
// roster's times are judged by.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/connect/client/reachability.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/platform/testing/recording_desktop.h"
#include "internal/ui/panels/duties/panel.h"
#include "internal/ui/panels/duties/testing/roster_json.h"
#include "internal/ui/panels/duties/testing/signed_in.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::duties {

// The screen's state as the tests read and set it.
struct PanelProbe {
  static bool Loading(const Panel& p) { return p.loading_; }
  static bool Pending(const Panel& p) { return p.pending_; }
  static const std::optional<connect::DutySnapshot>& Snapshot(const Panel& p) { return p.snapshot_; }
  static const std::string& Notice(const Panel& p) { return p.notice_; }
  static const std::string& LoadError(const Panel& p) { return p.loadError_; }
  static const std::string& ActionError(const Panel& p) { return p.actionError_; }
  static const std::string& ActionMessage(const Panel& p) { return p.actionMessage_; }
  static actionForm* Form(Panel& p) { return p.form_.get(); }
  static std::uint64_t Serial(const Panel& p) { return p.serial_; }
  static void OpenForm(Panel& p, std::string_view mode, clock::SystemTime now, const connect::DutyAssignment& duty) {
    p.openForm(mode, now, duty);
  }
  static void Submit(Panel& p, clock::SystemTime now) { p.submit(now); }
  static std::pair<connect::DutyAssignment, bool> Find(const Panel& p, std::string_view id) { return p.find(id); }
};

namespace testing {

using connect::testing::Json;
using namespace std::chrono_literals;

using platform::testing::RecordingDesktop;

class DutiesTest : public connect::testing::ClientTest {
 protected:
  static constexpr const char* kRosterPath = "/v1/api/rosters/42/duties/";
  static constexpr const char* kTasksPath = "/v1/api/tasks/42/";
  static constexpr const char* kOrigin = "https://office.test";

  void SetUp() override {
    ClientTest::SetUp();
    auto modules = SignedInModules::Open(server_->BaseUrl(), log_.Logger());
    ASSERT_TRUE(modules) << modules.error().Message();
    modules_ = std::move(*modules);
    connect_ = modules_->Connect();
    staff_ = &modules_->Staff();
    server_->Script("DELETE", "/v1/api/auth/sessions/current/", {fakes::Reply{.status = 204}});
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1280, 1000}});
    panel_ = NewPanel({.authModule = modules_->Auth(),
                       .connectModule = connect_,
                       .window = driver_.get(),
                       .tasks = &held_,
                       .desktop = &desktop_,
                       .backOfficeOrigin = kOrigin,
                       .logger = log_.Logger()});
    panel_->OnOpen = [this] { ++opened_; };
  }
  void TearDown() override {
    panel_->Close();
    held_.RunAll();
    panel_.reset();
    modules_.reset();
    ClientTest::TearDown();
  }

  // `user` signed in at `store` with the staff session `token`; the backend
  // answers only that session.
  void SignIn(std::string user = "7", std::string store = "42", std::string token = "session-1") {
    modules_->SignIn(user, store, token);
    std::lock_guard lock(mu_);
    session_ = std::move(token);
  }
  // The staff session renewed: same member and store, a new token.
  void Renew(std::string token) {
    modules_->Renew(token);
    std::lock_guard lock(mu_);
    session_ = std::move(token);
  }

  // The backend's answers at `path`, in turn (the last repeating), each
  // refused with 401 unless it carries the live staff session.
  void Serve(const std::string& method, const std::string& path, std::vector<fakes::Reply> replies) {
    auto turn = std::make_shared<std::size_t>(0);
    server_->On(method, path, [this, replies = std::move(replies), turn](const fakes::RecordedRequest& request) {
      if (SessionOf(request) != Session()) return Json(401, R"({"detail":"session"})");
      const std::size_t at = std::min((*turn)++, replies.size() - 1);
      return replies[at];
    });
  }
  void ServeRoster(const Roster& roster) { Serve("GET", kRosterPath, {Json(200, RosterJSON(roster))}); }
  // A roster as of the driver's wall time now.
  Roster At(std::vector<Duty> duties, std::vector<Duty> recent = {}) {
    return {.asOf = Now(), .duties = std::move(duties), .recent = std::move(recent)};
  }

  clock::SystemTime Now() { return driver_->Wall().Now(); }
  // Both of the driver's clocks move on.
  void Advance(clock::Duration d) {
    driver_->Wall().Advance(d);
    driver_->Steady().Advance(d);
  }

  // One frame of the main layout's two parts: the banner, then the screen.
  void Frame() {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) {
      panel_->Banner(ctx, driver_->theme());
      panel_->Layout(ctx, driver_->theme());
    });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // Frames and the requests they start, until none is left.
  void Settle() {
    for (int round = 0; round < 20; ++round) {
      Frame();
      if (held_.Held() == 0) return;
      held_.RunAll();
    }
    FAIL() << "the duties screen never settled";
  }

  // Frames until none is due at once (the fonts bake between frames), and
  // when the next one is due then.
  std::optional<clock::SteadyTime> NextFrame() {
    for (int i = 0; i < 5; ++i) {
      const std::optional<clock::SteadyTime> due = driver_->NextFrame();
      if (!due || *due > driver_->Steady().SteadyNow()) return due;
      Frame();
    }
    ADD_FAILURE() << "a frame is always due";
    return std::nullopt;
  }

  bool Shows(std::string_view text) const {
    const auto& items = driver_->Record().items;
    return std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text == text;
    });
  }
  int Count(std::string_view text) const {
    const auto& items = driver_->Record().items;
    return static_cast<int>(std::count_if(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text == text;
    }));
  }
  // Whether some text drawn contains `part`.
  bool ShowsPart(std::string_view part) const {
    const auto& items = driver_->Record().items;
    return std::any_of(items.begin(), items.end(), [&](const toolkit::DrawnItem& item) {
      return item.kind == toolkit::DrawnItem::Kind::kText && item.text.find(part) != std::string::npos;
    });
  }
  // Clicks the last text drawn so and draws the frame that takes it.
  void Click(std::string_view text) {
    const toolkit::DrawnItem* found = nullptr;
    for (const auto& item : driver_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) found = &item;
    }
    ASSERT_NE(found, nullptr) << "no text " << text;
    const toolkit::Rect r = found->rect;
    driver_->Click({(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2});
    Frame();
  }

  std::vector<fakes::RecordedRequest> Sent(const std::string& method, const std::string& path) const {
    std::vector<fakes::RecordedRequest> found;
    for (auto& request : server_->Requests()) {
      if (request.method == method && request.path == path) found.push_back(request);
    }
    return found;
  }
  static std::string DutyPath(std::string_view duty, std::string_view action) {
    return std::string(kRosterPath) + std::string(duty) + "/" + std::string(action) + "/";
  }

  std::string Session() const {
    std::lock_guard lock(mu_);
    return session_;
  }
  static std::string SessionOf(const fakes::RecordedRequest& request) {
    return request.Header("X-Session-Token").value_or("");
  }

  std::unique_ptr<SignedInModules> modules_;
  std::shared_ptr<connect::Module> connect_;
  auth::AuthState* staff_ = nullptr;
  shell::testing::HeldTasks held_;
  RecordingDesktop desktop_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::shared_ptr<Panel> panel_;
  int opened_ = 0;
  mutable std::mutex mu_;
  std::string session_;
};

}  // namespace testing
}  // namespace qb::duties
