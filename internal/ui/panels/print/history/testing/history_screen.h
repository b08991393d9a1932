#pragma once

// The Job History screen over the headless driver, for its tests and the
// screens gallery: a migrated database with the real printer and job
// repositories, the real label spooler (never started: its jobs stay where
// the test puts them) and the real print activity ledger over a driver the
// test chooses, a bus that hands events over on the publishing thread, and
// background tasks held until the test runs them.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/testing/database.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/testing/receipts.h"
#include "internal/testsupport/testsupport.h"
#include "internal/ui/panels/print/history/history_panel.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::print_panels::testing {

class HistoryScreenTest : public print::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // Nothing reaches a scheduler unless a test names one.
    env_.Set("CUPS_SERVER", "127.0.0.1:1");
    printers_ = std::make_shared<print::PrinterRepo>(*db_, clock_);
    jobs_ = std::make_shared<print::JobRepo>(*db_, clock_);
    AddPrinter("P1", "Shelf", "label");
  }
  void TearDown() override {
    shown_ = nullptr;
    panel_.reset();
    tasks_.RunAll();
    spooler_.reset();
    activity_.reset();
  }

  // The ledger and the spooler over `driver`.
  void UseDriver(std::shared_ptr<print::PrinterDriver> driver) {
    spooler_.reset();
    activity_ = std::make_unique<print::testing::LedgerUnderTest>(
        *db_, driver, [this] { return attribution_; }, clock_);
    spooler_ = std::make_unique<print::Spooler>(*jobs_, *printers_, driver, print::testing::SharedRenderer(), bus_,
                                                logging::Discard(), print::SpoolerConfig{.MaxRetries = 20}, clock_);
    spooler_->SetActivity(activity_.get());
  }

  // Builds the screen with its activity view and draws its first frame.
  void Make() {
    if (!spooler_) UseDriver(driver_);
    panel_ = NewHistoryPanel({.jobRepo = jobs_,
                              .spooler = spooler_.get(),
                              .bus = busShared_,
                              .window = ui_.get(),
                              .tasks = &tasks_,
                              .clock = &clock_,
                              .logger = log_.Logger()});
    panel_->SetActivity(activity_.get());
    Show(*panel_);
    Frame();
  }
  // The screen on its label history, loaded.
  void MakeLabels() {
    Make();
    Tasks().RunAll();
    Frame();
    Click("Label history");
    Settle();
  }

  // A label job as the spooler queues it; its ID.
  std::string Queue(const std::string& name, int copies = 1, const std::string& printer = "P1",
                    print::SubmitRequest extra = {}) {
    extra.IdempotencyKey = extra.IdempotencyKey.empty() ? "key-" + name : extra.IdempotencyKey;
    extra.PrinterID = printer;
    extra.Payload.ProductName = name;
    extra.Copies = copies;
    auto ids = spooler_->Submit(Context::Background(), extra);
    EXPECT_TRUE(ids && ids->size() == 1) << (ids ? "no job" : ids.error().Message());
    clock_.Advance(std::chrono::seconds(1));  // each job newer than the one before
    return ids && !ids->empty() ? ids->front() : "";
  }
  // Moves a queued job on as the spooler's workers would.
  void Move(const std::string& id, std::string_view status, std::string_view error = "") {
    ASSERT_TRUE(jobs_->UpdateStatus(Context::Background(), id, status, error));
  }
  print::PrintJob Job(const std::string& id) {
    auto job = jobs_->Get(Context::Background(), id);
    EXPECT_TRUE(job) << job.error().Message();
    return job ? *job : print::PrintJob{};
  }

  HistoryPanel& Panel() { return *panel_; }
  shell::testing::HeldTasks& Tasks() { return tasks_; }
  toolkit::testing::Headless& UI() { return *ui_; }

  // The screen the frames draw.
  void Show(shell::Panel& screen) { shown_ = &screen; }
  void Frame() {
    ASSERT_NE(shown_, nullptr);
    auto drawn = ui_->Frame([&](toolkit::Context& ctx) { shown_->Layout(ctx, ui_->theme()); });
    ASSERT_TRUE(drawn) << drawn.error().Message();
  }
  // The frame that acts on the last input, the tasks it started, and the
  // frame that applies their outcome.
  void Settle() {
    Frame();
    tasks_.RunAll();
    Frame();
  }

  std::vector<toolkit::DrawnItem> Texts(std::string_view text, bool deferred = false) const {
    std::vector<toolkit::DrawnItem> found;
    for (const auto& item : ui_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text && item.deferred == deferred) {
        found.push_back(item);
      }
    }
    return found;
  }
  bool Shows(std::string_view text) const { return !Texts(text).empty(); }
  std::size_t Count(std::string_view text) const { return Texts(text).size(); }
  static toolkit::Point Middle(const toolkit::Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }
  // The colour of the topmost rounded fill behind the text.
  std::optional<toolkit::Color> FillBehind(std::string_view text) const {
    auto found = Texts(text);
    if (found.empty()) return std::nullopt;
    const toolkit::Point at = Middle(found.front().rect);
    std::optional<toolkit::Color> fill;
    for (const auto& item : ui_->Record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kRoundedFill && item.rect.x0 <= at.x && at.x <= item.rect.x1 &&
          item.rect.y0 <= at.y && at.y <= item.rect.y1) {
        fill = item.color;
      }
    }
    return fill;
  }
  // Clicks the nth text drawn so and draws the frame that takes the click.
  void Click(std::string_view text, std::size_t nth = 0, bool deferred = false) {
    auto found = Texts(text, deferred);
    ASSERT_GT(found.size(), nth) << "no text " << text;
    ui_->Click(Middle(found[nth].rect));
    Frame();
  }
  // Opens the dropdown that shows `shown` and picks `item`.
  void Choose(std::string_view shown, std::string_view item) {
    Click(shown);
    Click(item, 0, true);
    Frame();
  }

  // Ada Obi at store S1 on device D1.
  static print::Attribution TillAttribution() {
    return {.StoreID = "S1", .DeviceID = "D1", .StaffID = "U7", .StaffName = "Ada Obi"};
  }

  std::unique_ptr<toolkit::testing::Headless> ui_ = toolkit::testing::Headless::New({.sizeDp = {1280, 2400}});
  shell::testing::HeldTasks tasks_;
  testsupport::CapturedLog log_;
  std::shared_ptr<events::testing::RecordingBus> busShared_ = std::make_shared<events::testing::RecordingBus>();
  events::Bus& bus_ = *busShared_;
  std::shared_ptr<print::testing::FakeDriver> driver_ = std::make_shared<print::testing::FakeDriver>();
  std::shared_ptr<print::PrinterRepo> printers_;
  std::shared_ptr<print::JobRepo> jobs_;
  std::unique_ptr<print::testing::LedgerUnderTest> activity_;
  std::unique_ptr<print::Spooler> spooler_;
  std::shared_ptr<HistoryPanel> panel_;
  shell::Panel* shown_ = nullptr;
  // Who the ledger records as asking for each print.
  print::Attribution attribution_ = TillAttribution();
};

}  // namespace qb::print_panels::testing
