#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/ui/panels/incoming/scheduled_panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/panels/incoming/testing/drawn_texts.h"
#include "internal/ui/panels/incoming/testing/staff_sign_in.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

// The pass screen's tests' fixture: the screen on its own over the real
// REST client and sign-in, against the fake backend, with its one request
// held until the test runs it.
namespace qb::incoming::testing {

// The meal-plan paths of store 42.
inline constexpr std::string_view kPlans = "/v1/api/plans/42/";
inline std::string PlanPath(std::string_view rest) { return std::string(kPlans) + std::string(rest); }
inline const std::string kResolvePath = PlanPath("passes/resolve/");
inline const std::string kAssistedPath = PlanPath("passes/assisted-resolve/");
inline const std::string kSubscribersPath = PlanPath("subscriptions/");

// A resolution for store 42 for Chioma Eze, with `more` members.
inline std::string ResolutionJSON(std::string_view more = "") {
  std::string json = R"({"store_id":42,"resolution_token":"secret-token-1","customer":{"id":5,"name":"Chioma Eze"}})";
  if (!more.empty()) json.insert(json.size() - 1, "," + std::string(more));
  return json;
}

// A banner's title and second line.
using Shown = std::pair<std::string, std::string>;

class ScheduledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Ready()) << world_.Ready().error().Message();
    ASSERT_TRUE(world_.Pair());
    ASSERT_TRUE(staff_.Ready()) << staff_.Ready().error().Message();
    staff_.SignIn("uid-ada", "42");
  }

  scheduledPanel& Screen() {
    if (!screen_) {
      screen_ = std::make_unique<scheduledPanel>(scheduledParts{
          .service = std::make_shared<incoming_orders::Service>(world_.Module()->ConnectModule()->APIClient(),
                                                                logging::Discard()),
          .authModule = staff_.Module(),
          .cache = cache_,
          .window = driver_.get(),
          .tasks = &tasks_,
          .logger = logger_,
          .callLimit = callLimit_});
    }
    return *screen_;
  }
  // Opens the screen and draws it.
  void Open() {
    Screen().openScheduled();
    Frame();
  }
  void Frame() {
    auto frame = driver_->Frame([&](toolkit::Context& ctx) { Screen().layoutScheduled(ctx, driver_->theme()); });
    ASSERT_TRUE(frame) << frame.error().Message();
  }
  // The request run, and the frame that takes its result.
  void Answer() {
    tasks_.RunAll();
    Frame();
  }

  std::vector<std::string> Texts() const { return DrawnTexts(driver_->Record()); }
  bool Shows(std::string_view text) const { return std::ranges::count(Texts(), text) > 0; }
  // Clicks the first text that reads so, handles the click in the next
  // frame and draws the one after, which shows what the click changed.
  void Press(std::string_view text) {
    const auto at = TextMiddle(driver_->Record(), text);
    if (!at) {
      ADD_FAILURE() << "no text " << text;
      return;
    }
    driver_->Click(*at);
    Frame();
    Frame();
  }
  // Types into the field whose hint shows.
  void Type(std::string_view hint, const std::string& text) {
    Press(hint);
    driver_->Text(text);
    Frame();
  }
  void Enter() {
    driver_->Key(toolkit::Key::kEnter);
    Frame();
  }
  // The bodies sent to the path, in order.
  std::vector<std::string> Sent(std::string_view path) {
    std::vector<std::string> bodies;
    for (const auto& r : world_.Server().Requests()) {
      if (r.path == path) bodies.push_back(r.body);
    }
    return bodies;
  }
  // Everything the screen asked the meal-plan backend.
  std::size_t PlanRequests() {
    return std::ranges::count_if(world_.Server().Requests(),
                                 [](const auto& r) { return r.path.starts_with(kPlans); });
  }
  void Reply(std::string_view method, const std::string& path, std::vector<fakes::Reply> replies) {
    world_.Server().Script(std::string(method), path, std::move(replies));
  }
  // The banner's title and second line.
  Shown Banner() { return {Screen().message, Screen().detail}; }

  BackendWorld world_;
  StaffSignIn staff_{world_};
  std::unique_ptr<toolkit::testing::Headless> driver_ = toolkit::testing::Headless::New({.sizeDp = {1100, 1400}});
  shell::testing::HeldTasks tasks_;
  Context::Clock::duration callLimit_ = kScheduledCallLimit;
  std::shared_ptr<incoming_orders::Cache> cache_;  // the action journal; none unless a test gives one
  logging::Logger logger_ = logging::Discard();
  std::unique_ptr<scheduledPanel> screen_;
};

}  // namespace qb::incoming::testing
