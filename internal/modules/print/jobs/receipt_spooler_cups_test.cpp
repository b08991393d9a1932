// One receipt from submission to the paper through a real CUPS scheduler: the
// one CUPS_SERVER names (tools/test.sh starts a private one with
// tools/cups-sandbox.sh, whose raw queue "qb-raw" discards what it prints).
// Without a reachable scheduler this test fails; QB_SKIP_CUPS=1 skips it.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

#include "internal/events/in_memory_bus.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/render/png.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print {
namespace {

using namespace std::chrono_literals;

// Calls `done` until it holds or `limit` has passed in real time.
template <typename Pred>
bool Eventually(Pred done, std::chrono::seconds limit) {
  for (auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(50ms)) {
    if (done()) return true;
  }
  return done();
}

class ReceiptSpoolerCUPSTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    if (!cups_.Use()) return;
    DatabaseTest::SetUp();
    auto renderer = NewRenderer();
    ASSERT_TRUE(renderer) << renderer.error().Message();
    renderer_ = *renderer;
    jobs_ = std::make_unique<ReceiptJobRepo>(*db_, clock_);
    printers_ = std::make_unique<PrinterRepo>(*db_, clock_);
    activity_ = std::make_unique<testing::LedgerUnderTest>(*db_, driver_, [] { return Attribution{}; }, clock_);
    spooler_ = std::make_unique<ReceiptSpooler>(*jobs_, *printers_, driver_, renderer_, *bus_, logging::Discard(),
                                                SpoolerConfig{}, DefaultReceiptConfig(), clock_);
    spooler_->SetActivity(activity_.get());
    ASSERT_TRUE(bus_->Start());
  }
  void TearDown() override {
    if (spooler_) spooler_->Stop();
    if (bus_) bus_->Stop();
  }

  testing::CUPSScheduler cups_;
  std::shared_ptr<CUPSDriver> driver_ = NewCUPSDriver(logging::Discard(), clock_);
  std::shared_ptr<const Renderer> renderer_;
  std::shared_ptr<events::InMemoryBus> bus_ = events::NewInMemoryBus(2, 100, logging::Discard());
  std::unique_ptr<ReceiptJobRepo> jobs_;
  std::unique_ptr<PrinterRepo> printers_;
  std::unique_ptr<testing::LedgerUnderTest> activity_;
  std::unique_ptr<ReceiptSpooler> spooler_;
};

TEST_F(ReceiptSpoolerCUPSTest, AReceiptIsSubmittedToTheQueueAndFollowedToCompletion) {
  Exec("INSERT INTO printers (id, name, address, printer_type) VALUES ('P1', 'Front', 'qb-raw', 'receipt')");
  ASSERT_TRUE(spooler_->Start(ctx_));

  ReceiptSubmitRequest request;
  request.IdempotencyKey = "SALE1-receipt";
  request.PrinterID = "P1";
  request.Payload.StoreID = "S1";
  request.Payload.SaleID = "SALE1";
  request.Payload.OrderID = "A1";
  request.Payload.Currency = "USD";
  request.Payload.Locale = "en-US";
  request.Payload.StoreName = "Corner Shop";
  ReceiptLineItem tea;
  tea.Name = "Tea";
  tea.Quantity = "1";
  tea.UnitPrice = tea.Total = "2.50";
  request.Payload.LineItems.push_back(tea);
  request.Payload.Total = "2.50";
  auto ids = spooler_->Submit(ctx_, request);
  ASSERT_TRUE(ids) << ids.error().Message();
  ASSERT_EQ(ids->size(), 1u);
  const std::string id = ids->front();

  // The scheduler accepted it: the spooler records the printed key, then the
  // status, and the ledger holds the scheduler's job reference.
  ASSERT_TRUE(Eventually(
      [&] {
        return jobs_->HasPrintedKey(ctx_, "SALE1-receipt").value_or(false) &&
               spooler_->GetJob(ctx_, id).value_or(ReceiptJob{}).Status == "printed";
      },
      20s))
      << "the ledger row is " << Ledger(id).status << " (" << Ledger(id).reason << ")";
  auto accepted = Ledger(id);
  EXPECT_EQ(accepted.status, "submitted") << accepted.reason;
  EXPECT_FALSE(accepted.os_ref.empty());
  EXPECT_EQ(accepted.printer_id, "P1");

  // The monitor follows the job until the scheduler reports it done.
  EXPECT_TRUE(Eventually(
      [&] {
        auto pass = activity_->Monitor(ctx_);
        EXPECT_TRUE(pass) << pass.error().Message();
        return Ledger(id).status == "completed";
      },
      20s))
      << "the ledger row stayed " << Ledger(id).status;
  EXPECT_EQ(Ledger(id).completion_source, "os");
  EXPECT_EQ(spooler_->JobState(ctx_, id), "completed");
}

TEST_F(ReceiptSpoolerCUPSTest, AJobCaughtDuringTheHandOverIsSettledByItsNameInTheQueue) {
  Exec("INSERT INTO printers (id, name, address, printer_type) VALUES ('P1', 'Front', 'qb-raw', 'receipt')");
  // Two receipts a crash caught while being handed over: the scheduler got
  // the first one (under its job's name), not the second.
  const std::string reached = fmt::format("crash-reached-{}", ::getpid());
  const std::string lost = fmt::format("crash-lost-{}", ::getpid());
  for (const std::string& id : {reached, lost}) {
    AddReceiptJob(id, "P1", clock_.Now());
    Exec("UPDATE receipt_jobs SET status = 'printing' WHERE id = ?", id);
    SetLedger(id, "status = 'submitting', printer_id = 'P1', printer_address = 'qb-raw'");
  }
  const std::vector<std::uint8_t> png = *encodePNG(*Image::New(8, 8, kWhite));
  auto handed = driver_->PrintTracked(ctx_, "qb-raw", png, {.DocumentName = "Quarn-" + reached, .Copies = 1});
  ASSERT_TRUE(handed && !handed->empty()) << (handed ? "no job reference" : handed.error().Message());

  ASSERT_TRUE(spooler_->Start(ctx_));

  // The job found is the one handed over: recorded as printed, never sent again.
  const auto settled = Ledger(reached);
  EXPECT_EQ(settled.status, "submitted") << settled.reason;
  EXPECT_EQ(settled.os_ref, *handed);
  EXPECT_EQ(settled.submission_confirmed, 1);
  EXPECT_EQ(spooler_->GetJob(ctx_, reached).value_or(ReceiptJob{}).Status, "printed");
  EXPECT_TRUE(jobs_->HasPrintedKey(ctx_, reached).value_or(false));
  EXPECT_TRUE(Eventually(
      [&] {
        EXPECT_TRUE(activity_->Monitor(ctx_));
        return Ledger(reached).status == "completed";
      },
      20s))
      << "the ledger row stayed " << Ledger(reached).status;

  // Without a job of its name in the queue, staff review it.
  const auto unknown = Ledger(lost);
  EXPECT_EQ(unknown.status, "unconfirmed");
  EXPECT_EQ(unknown.reason, "Interrupted printing; review before reprinting");
  EXPECT_EQ(spooler_->GetJob(ctx_, lost).value_or(ReceiptJob{}).Status, "unconfirmed");
  EXPECT_FALSE(jobs_->HasPrintedKey(ctx_, lost).value_or(true));
}

}  // namespace
}  // namespace qb::print
