#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/events/topic.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/incoming/panel.h"
#include "internal/ui/panels/incoming/testing/backend_world.h"
#include "internal/ui/panels/incoming/testing/drawn_texts.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

// The screen's tests' fixture: the screen over the backend world, the
// headless driver and held tasks, with the reading and clicking of what a
// frame drew.
namespace qb::incoming::testing {

// The statuses "needs_action" merges first.
inline constexpr std::string_view kUnresolved = "pending_acceptance,pending_modification,needs_attention";

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(world_.Ready()) << world_.Ready().error().Message();
    driver_->Wall().Set(std::chrono::system_clock::now());
    // The bus may still be delivering when the test ends: the handler holds
    // the count it writes.
    events::Subscribe(*world_.Bus(), kDrained, [drains = drains_](const qb::Context&, const events::NoPayload&) {
      {
        std::lock_guard lock(drains->mu);
        ++drains->seen;
      }
      drains->cv.notify_all();
      return Ok();
    });
  }

  Panel& Screen() {
    if (!panel_) {
      panel_ = NewPanel({.module = world_.Module(),
                         .bus = world_.Bus(),
                         .window = driver_.get(),
                         .tasks = &tasks_,
                         .clock = clock_,
                         .authModule = authModule_,
                         .spooler = spooler_,
                         .logger = log_.Logger(),
                         .callLimit = callLimit_});
    }
    return *panel_;
  }
  void Frame() {
    auto frame = driver_->Frame([&](toolkit::Context& ctx) { Screen().Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(frame) << frame.error().Message();
  }
  // A frame, its loads run, and the frame that shows them.
  void Show() {
    Frame();
    tasks_.RunAll();
    Frame();
  }
  std::vector<std::string> Texts() const { return DrawnTexts(driver_->Record()); }
  bool Shows(std::string_view text) const { return std::ranges::count(Texts(), text) > 0; }
  bool ShowsPart(std::string_view part) const {
    return std::ranges::any_of(Texts(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
  }
  // The references of the cards, in order.
  std::vector<std::string> Cards() const {
    std::vector<std::string> refs;
    for (const std::string& t : Texts()) {
      if (t.starts_with("ORD-")) refs.push_back(t);
    }
    return refs;
  }
  static toolkit::Point Middle(toolkit::Rect r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
  void Click(std::string_view text) {
    if (auto at = TextMiddle(driver_->Record(), text)) {
      driver_->Click(*at);
      return;
    }
    ADD_FAILURE() << "no text " << text;
  }
  // The n-th area of that description (cards are described by their reference).
  void ClickArea(std::string_view description, int n = 0) {
    for (const auto& area : driver_->Record().areas) {
      if (area.description == description && n-- == 0) {
        driver_->Click(Middle(area.rect));
        return;
      }
    }
    ADD_FAILURE() << "no area " << description;
  }
  // The cards' areas, top to bottom.
  std::vector<toolkit::Rect> CardAreas() const {
    std::vector<toolkit::Rect> rects;
    for (const auto& area : driver_->Record().areas) {
      if (area.description.starts_with("ORD-")) rects.push_back(area.rect);
    }
    return rects;
  }
  template <typename Payload>
  void Publish(const events::Topic<Payload>& topic, Payload payload) {
    ASSERT_TRUE(events::Publish(*world_.Bus(), qb::Context::Background(), topic, std::move(payload)));
    Drain();
  }
  // Waits until the bus's one worker has handled what was published before.
  void Drain() {
    std::unique_lock lock(drains_->mu);
    const int seen = drains_->seen;
    ASSERT_TRUE(events::Publish(*world_.Bus(), qb::Context::Background(), kDrained));
    ASSERT_TRUE(drains_->cv.wait_for(lock, std::chrono::seconds(30), [&] { return drains_->seen > seen; }));
  }
  std::vector<std::string> ListQueries() const {
    std::vector<std::string> queries;
    for (const auto& r : world_.ListRequests()) queries.push_back(r.query);
    return queries;
  }
  std::optional<incoming_orders::CachedList> Cached(std::string_view filter) {
    auto loaded = world_.Module()->Cache()->Load(qb::Context::Background(), "42", filter);
    EXPECT_TRUE(loaded) << loaded.error().Message();
    return loaded ? *loaded : std::nullopt;
  }
  // "needs_action" merges these two groups; the first holds the orders.
  void SetNeedsAction(std::vector<Order> orders) {
    const auto count = static_cast<std::int64_t>(orders.size());
    world_.SetPage(std::string(kUnresolved), 1, std::move(orders), count);
  }
  void Detail(std::string id, std::vector<std::string> statuses) {
    std::vector<fakes::Reply> replies;
    for (const std::string& status : statuses) {
      replies.push_back(JsonReply(Order{.id = id, .status = status}.JSON()));
    }
    world_.Server().Script("GET", testing::DetailPath(id), std::move(replies));
    world_.Server().Script("GET", testing::TimelinePath(id),
                           {JsonReply(R"([{"event_type":"order.created","created_at":"2026-03-10T09:00:00Z"}])")});
  }

  // Opens the order, its detail answering with `more` members (Order::DetailJSON)
  // and its timeline with `timeline`, and draws the frame that shows them.
  void OpenDetail(const Order& order, std::string_view more = "", std::string timeline = "[]") {
    world_.Server().Script("GET", testing::DetailPath(order.id), {JsonReply(order.DetailJSON(more))});
    world_.Server().Script("GET", testing::TimelinePath(order.id), {JsonReply(std::move(timeline))});
    Screen().fetchDetail(order.id);
    tasks_.RunAll();
    Frame();
  }

  static constexpr events::Topic<events::NoPayload> kDrained{"test.drained"};
  testsupport::CapturedLog log_;
  testing::BackendWorld world_;
  std::unique_ptr<toolkit::testing::Headless> driver_ = toolkit::testing::Headless::New({.sizeDp = {1100, 900}});
  shell::testing::HeldTasks tasks_;
  Context::Clock::duration callLimit_ = kCallLimit;
  // What the screen prints with, when a test gives them.
  clock::Clock* clock_ = nullptr;
  std::shared_ptr<print::ReceiptSpooler> spooler_;
  std::shared_ptr<auth::Module> authModule_;  // staff sign-in, when a test gives it
  std::shared_ptr<Panel> panel_;
  struct Drains {
    std::mutex mu;
    std::condition_variable cv;
    int seen = 0;
  };
  const std::shared_ptr<Drains> drains_ = std::make_shared<Drains>();
};

class PairedPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    ASSERT_TRUE(world_.Pair());
  }
};

}  // namespace qb::incoming::testing
