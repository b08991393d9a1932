/*
 * Runs the dashboard against a test database, a headless window and a task queue that is released
 * by hand. A test adds printers and jobs, draws frames and reads the texts the window recorded, so
 * the assertions cover the path from stored row to drawn card. The panel is made on first use with
 * the bus set at that moment, and resetting it makes way for a fresh one. Two clocks are in play:
 * clock_ decides which day is today, the driver's wall clock drives the uptime.
 */
#include "internal/ui/dashboard/dashboard.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/database.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::dashboard {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using toolkit::DrawnItem;

// A fixed midnight, so that "today" never depends on the real date.
constexpr auto kMidnight = std::chrono::sys_days{std::chrono::year{2026} / 3 / 10};

class DashboardTest : public print::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Five minutes into the day, so the jobs stamped in its first seconds already lie in the past.
    clock_.Set(kMidnight + 5min);
    printers_ = std::make_shared<print::PrinterRepo>(*db_, clock_);
    jobs_ = std::make_shared<print::JobRepo>(*db_, clock_);
    // The same instant as the panel's startTime, so the uptime begins at zero.
    driver_->Wall().Set(kStart);
  }
  void TearDown() override {
    // The panel goes first, so it unsubscribes while the bus still exists.
    panel_.reset();
    if (bus_) bus_->Stop();
  }

  // Built on demand so that a test can set bus_ beforehand; otherwise it is null and the panel
  // subscribes to nothing.
  DashboardPanel& Panel() {
    if (!panel_) {
      panel_ = NewDashboardPanel({.version = "1.4.2",
                                  .startTime = kStart,
                                  .printerRepo = printers_,
                                  .jobRepo = jobs_,
                                  .bus = bus_,
                                  .window = driver_.get(),
                                  .tasks = &tasks_,
                                  .clock = &clock_,
                                  .logger = log_.Logger()});
      panel_->OnNavigate = [this](std::string_view id) { navigated_.emplace_back(id); };
    }
    return *panel_;
  }
  // ASSERT_TRUE returns from this function only: after a failed frame the test is marked as failed
  // but runs on.
  void Frame() {
    auto frame = driver_->Frame([&](toolkit::Context& ctx) { Panel().Layout(ctx, driver_->theme()); });
    ASSERT_TRUE(frame) << frame.error().Message();
  }
  // A frame, its reloads run, and the frame that shows them.
  void Show() {
    Frame();
    tasks_.RunAll();
    Frame();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == DrawnItem::Kind::kText) texts.push_back(item.text);
    }
    return texts;
  }
  // Value and caption of each card, in order.
  std::vector<std::string> Cards() const {
    const std::vector<std::string> texts = Texts();
    // This caption is the same in every state and stands fourth of the six texts: three come
    // before it, two after.
    const auto today = std::find(texts.begin(), texts.end(), "labels submitted today");
    // Too few texts on either side give an empty list. That includes a missing caption, where the
    // distance to the end is 0.
    if (today - texts.begin() < 3 || texts.end() - today < 3) return {};
    return {today - 3, today + 3};
  }
  std::string Subtitle() const {
    for (const std::string& text : Texts()) {
      if (text.starts_with("Version ")) return text;
    }
    return "";
  }
  // Clicks the middle of the first matching text, relying on the label lying inside its button.
  // The match is case-sensitive, so "Printers" finds the button and not the "printers" caption.
  void Click(std::string_view text) {
    for (const DrawnItem& item : driver_->Record().items) {
      if (item.kind == DrawnItem::Kind::kText && item.text == text) {
        driver_->Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
        return;
      }
    }
    ADD_FAILURE() << "no text " << text;
  }
  void Clear() {
    Exec("DELETE FROM print_activity");
    Exec("DELETE FROM print_jobs");
    Exec("DELETE FROM printers");
  }
  void AddJobs(int count, const std::string& status, print::testing::Time from) {
    for (int i = 0; i < count; ++i) {
      // The counter runs on across batches and cases, so IDs stay distinct even after Clear. Times
      // one second apart give the jobs a definite order, which matters when only the latest 50 are
      // read.
      AddLabelJob(fmt::format("job-{}", ++jobs), "P1", from + std::chrono::seconds(i),
                  R"({"_print":{"store_id":"S1","device_id":"D1"}})", status);
    }
  }

  // 22:00 on the day before the tests' today.
  static constexpr clock::SystemTime kStart = kMidnight - 2h;
  std::unique_ptr<toolkit::testing::Headless> driver_ = toolkit::testing::Headless::New({.sizeDp = {1100, 700}});
  shell::testing::HeldTasks tasks_;
  testsupport::CapturedLog log_;
  std::shared_ptr<print::PrinterRepo> printers_;
  std::shared_ptr<print::JobRepo> jobs_;
  std::shared_ptr<events::InMemoryBus> bus_;
  std::shared_ptr<DashboardPanel> panel_;
  std::vector<std::string> navigated_;
  int jobs = 0;
};

// The tasks are held until RunAll, so the held count tells how many reloads were started.
TEST_F(DashboardTest, IsTheToolsModesFirstScreenAndReloadsWhenShown) {
  EXPECT_EQ(Panel().ID(), "dashboard");
  EXPECT_EQ(Panel().Title(), "Dashboard");
  EXPECT_EQ(Panel().Icon(), "dashboard");
  EXPECT_NE(dynamic_cast<shell::Refreshable*>(&Panel()), nullptr);

  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "the first frame loads the figures off the frame thread";
  Frame();
  EXPECT_EQ(tasks_.Held(), 1u) << "and only the first";
  Panel().Refresh();
  EXPECT_EQ(tasks_.Held(), 2u);
  // Two reloads are held by now, so running them must add at least two requests.
  const int redraws = driver_->RedrawRequests();
  tasks_.RunAll();
  EXPECT_GE(driver_->RedrawRequests(), redraws + 2) << "each load asks for a frame";
}

// Each case starts from empty tables and a new panel, as an old panel would still hold the
// previous figures.
TEST_F(DashboardTest, TheCardsShowThePrintersAndTheRecentJobs) {
  const struct {
    const char* name;
    int printers;
    std::vector<std::pair<int, std::string>> oldJobs, newJobs;  // oldest first
    std::vector<std::string> cards;
  } cases[] = {
      {"nothing", 0, {}, {}, {"0", "printers", "0", "labels submitted today", "0", "no jobs yet"}},
      {"one printer", 1, {}, {{2, "printed"}}, {"1", "printer", "2", "labels submitted today", "2", "recent jobs"}},
      {"several printers",
       3,
       {},
       {{1, "pending"}, {1, "voided"}},
       {"3", "printers", "0", "labels submitted today", "2", "recent jobs"}},
      // The 10 oldest of 60 jobs fall outside the latest 50: their failures do not count.
      {"more than 50 jobs",
       2,
       {{10, "failed"}},
       {{40, "printed"}, {3, "failed"}, {7, "retrying"}},
       {"2", "printers", "40", "labels submitted today", "50", "recent jobs · 3 failed"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    // P1 comes first because the jobs name it. The loop then adds P2 onward: 3 printers make P1,
    // P2 and P3.
    AddPrinter("P1", "Printer 1", "label");
    for (int i = 1; i < c.printers; ++i) AddPrinter(fmt::format("P{}", i + 1), fmt::format("Printer {}", i + 1));
    if (c.printers == 0) Exec("DELETE FROM printers");
    // The start moves on by each batch's size so that times do not overlap: in the last case 10
    // failed jobs take seconds 1 to 10 and the 40 printed ones seconds 11 to 50.
    print::testing::Time at = kMidnight + 1s;
    for (const auto* batch : {&c.oldJobs, &c.newJobs}) {
      for (const auto& [count, status] : *batch) {
        AddJobs(count, status, at);
        at += std::chrono::seconds(count);
      }
    }
    panel_.reset();
    Show();
    EXPECT_THAT(Cards(), ElementsAreArray(c.cards));
  }
}

// Midnight itself belongs to the new day, so one print counts as today's. The total is still 4,
// because the recent jobs are not limited to today.
TEST_F(DashboardTest, YesterdaysPrintsDoNotCountToday) {
  AddPrinter("P1", "Printer 1", "label");
  AddJobs(2, "printed", kMidnight - 2s);  // 23:59:58 and 23:59:59 yesterday, UTC
  AddJobs(1, "printed", kMidnight);
  AddJobs(1, "failed", kMidnight + 1s);
  Show();
  EXPECT_THAT(Cards(), ElementsAre("1", "printer", "1", "labels submitted today", "4", "recent jobs · 1 failed"));
}

// Fractions of a second are cut, not rounded: 59.9 seconds show as 59s. No reload has to run,
// since the uptime is worked out in each frame.
TEST_F(DashboardTest, TheSubtitleCarriesTheVersionAndTheUptime) {
  const struct {
    std::chrono::milliseconds uptime;
    const char* want;
  } cases[] = {{0ms, "Version 1.4.2 · Uptime 0s"},
               {59900ms, "Version 1.4.2 · Uptime 59s"},
               {60s, "Version 1.4.2 · Uptime 1m0s"},
               {3605s, "Version 1.4.2 · Uptime 1h0m5s"}};
  for (const auto& c : cases) {
    driver_->Wall().Set(kStart + c.uptime);
    Frame();
    EXPECT_EQ(Subtitle(), c.want);
  }
  const std::vector<std::string> texts = Texts();
  for (const char* text : {"DEVICE OVERVIEW", "Dashboard", "Refresh", "QUICK ACTIONS", "Print Label", "Printers",
                           "Job History"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
  }
}

// Breaks one of the two reads by renaming its table and expects the other to move on: without the
// printers table the job total goes from 1 to 2 while the printer count stays 1.
TEST_F(DashboardTest, AReadErrorLeavesItsFiguresAsTheyWere) {
  const struct {
    const char* table;
    const char* logged;
    std::vector<std::string> cards;  // after one more printer and one more job
  } cases[] = {
      {"printers", "dashboard: list printers",
       {"1", "printer", "2", "labels submitted today", "2", "recent jobs"}},
      {"print_jobs", "dashboard: list recent jobs",
       {"2", "printers", "1", "labels submitted today", "1", "recent jobs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    Clear();
    AddPrinter("P1", "Printer 1", "label");
    AddJobs(1, "printed", kMidnight + 1s);
    panel_.reset();
    Show();
    ASSERT_THAT(Cards(), ElementsAre("1", "printer", "1", "labels submitted today", "1", "recent jobs"));

    AddPrinter("P2", "Printer 2", "label");
    AddJobs(1, "printed", kMidnight + 2s);
    Exec(fmt::format("ALTER TABLE {0} RENAME TO {0}_away", c.table));
    // The click takes effect in the first frame of Show, whose reload then meets the renamed
    // table.
    Click("Refresh");
    Show();
    EXPECT_THAT(Cards(), ElementsAreArray(c.cards));
    EXPECT_TRUE(log_.Has(c.logged));
    // The next case clears and fills this table again, so it needs its name back.
    Exec(fmt::format("ALTER TABLE {0}_away RENAME TO {0}", c.table));
  }
}

// Each round has its own bus and panel but keeps the earlier jobs, so the total grows from 1 to 5
// over the five topics.
TEST_F(DashboardTest, EachPrintEventReloadsWhileAnotherScreenShows) {
  AddPrinter("P1", "Printer 1", "label");
  for (const std::string_view topic :
       {print::kPrinterStatusChanged.Name, print::kPrintJobSubmitted.Name, print::kPrintJobPrinted.Name,
        print::kPrintJobFailed.Name, print::kPrintJobRetrying.Name}) {
    SCOPED_TRACE(topic);
    bus_ = std::make_shared<events::InMemoryBus>(2, 10, logging::Discard());
    ASSERT_TRUE(bus_->Start());
    panel_.reset();
    // Makes the panel now, as it must be subscribed before the event is published.
    Panel();
    AddJobs(1, "failed", kMidnight + 1s);
    const int redraws = driver_->RedrawRequests();
    // An empty payload will do, because the handler does not look at the event.
    ASSERT_TRUE(bus_->Publish(Context::Background(), events::Event{std::string(topic), {}}));
    bus_->Stop();  // waits for the handler
    EXPECT_GT(driver_->RedrawRequests(), redraws);

    Frame();  // its own first load stays held: the figures are the handler's
    const std::vector<std::string> cards = Cards();
    ASSERT_EQ(cards.size(), 6u);
    EXPECT_EQ(cards[0], "1");
    EXPECT_EQ(cards[4], fmt::format("{}", jobs_->ListRecent(ctx_, 50, {})->size()));
    // Runs the held first load while its window is there, leaving no task for the next round.
    tasks_.RunAll();
  }
  EXPECT_THAT(Cards(), ElementsAre("1", "printer", "0", "labels submitted today", "5", "recent jobs · 5 failed"));
}

TEST_F(DashboardTest, TheQuickActionsNavigate) {
  Show();
  for (const auto& [button, id] : {std::pair{"Print Label", "print_label"}, std::pair{"Printers", "printers"},
                                   std::pair{"Job History", "job_history"}}) {
    // The click is noticed when the following frame's Layout asks the buttons.
    Click(button);
    Frame();
    ASSERT_FALSE(navigated_.empty()) << button;
    EXPECT_EQ(navigated_.back(), id);
  }
  EXPECT_THAT(navigated_, ElementsAre("print_label", "printers", "job_history"));

  Panel().OnNavigate = nullptr;
  Click("Job History");
  Frame();  // nothing to call, and nothing breaks
  EXPECT_EQ(navigated_.size(), 3u);
}

TEST_F(DashboardTest, CleanupEndsTheSubscriptions) {
  bus_ = std::make_shared<events::InMemoryBus>(2, 10, logging::Discard());
  ASSERT_TRUE(bus_->Start());
  Panel().Cleanup();
  // No frame has been drawn, so no first load can add a request. Stopping the bus before comparing
  // gives a handler that was still subscribed the chance to show up in the count.
  const int redraws = driver_->RedrawRequests();
  ASSERT_TRUE(events::Publish(*bus_, ctx_, print::kPrintJobPrinted, print::PrintJobEvent{}));
  bus_->Stop();
  EXPECT_EQ(driver_->RedrawRequests(), redraws);
}

}  // namespace
}  // namespace qb::dashboard
