// A test print from the print service to the paper through a real CUPS
// scheduler: the one CUPS_SERVER names (tools/test.sh starts a private one
// with tools/cups-sandbox.sh, whose raw queue "qb-raw" discards what it
// prints). Without a reachable scheduler this test fails; QB_SKIP_CUPS=1
// skips it.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/service/print_service.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print::service {
namespace {

using namespace std::chrono_literals;

// Wires the service, the spooler and the ledger to a real CUPS driver, so that a test print takes
// the path through PrintExternal and PrintTracked.
class PrintServiceCUPSTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    // Without a scheduler to use, the database and the objects below are not built.
    if (!cups_.Use()) return;
    DatabaseTest::SetUp();
    printers_ = std::make_unique<PrinterRepo>(*db_, clock_);
    // An interval of 0 selects the default, but this test never starts the poll.
    service_ = std::make_unique<PrintService>(driver_, *printers_, bus_, logging::Discard(), 0ms, clock_);
    ASSERT_TRUE(service_->Renderer());
    jobs_ = std::make_unique<ReceiptJobRepo>(*db_, clock_);
    activity_ = std::make_unique<testing::LedgerUnderTest>(*db_, driver_, [] { return Attribution{}; }, clock_);
    // The spooler shares the service's renderer, so the service has to be built first and learns
    // of the spooler only afterwards.
    spooler_ = std::make_unique<ReceiptSpooler>(*jobs_, *printers_, driver_, service_->Renderer(), bus_,
                                                logging::Discard(), SpoolerConfig{}, DefaultReceiptConfig(), clock_);
    // Without a ledger in the spooler, the service would print straight to the driver and leave no
    // row to follow.
    spooler_->SetActivity(activity_.get());
    service_->SetReceiptSpooler(spooler_.get());
  }

  testing::CUPSScheduler cups_;
  std::shared_ptr<CUPSDriver> driver_ = NewCUPSDriver(logging::Discard(), clock_);
  events::testing::RecordingBus bus_;
  std::unique_ptr<PrinterRepo> printers_;
  std::unique_ptr<PrintService> service_;
  std::unique_ptr<ReceiptJobRepo> jobs_;
  std::unique_ptr<testing::LedgerUnderTest> activity_;
  std::unique_ptr<ReceiptSpooler> spooler_;
};

TEST_F(PrintServiceCUPSTest, ATestReceiptIsPrintedAndFollowedToCompletion) {
  auto queues = service_->DiscoverPrinters(ctx_);
  ASSERT_TRUE(queues) << queues.error().Message();
  ASSERT_TRUE(std::ranges::any_of(*queues, [](const PrinterInfo& q) { return q.Name == "qb-raw"; }));

  // The address is the CUPS queue name, and the type "receipt" selects the sample receipt. No
  // profile is stored, so the spooler's defaults apply.
  Exec("INSERT INTO printers (id, name, address, printer_type) VALUES ('P1', 'Front', 'qb-raw', 'receipt')");
  auto printed = service_->TestPrint(ctx_, "P1");
  ASSERT_TRUE(printed) << printed.error().Message();

  // TestPrint returns only a status, so the job's id has to be read from the ledger's table.
  const auto ids = Column("SELECT job_id FROM print_activity WHERE kind = 'test'");
  ASSERT_EQ(ids.size(), 1u);
  const std::string id = ids[0];
  auto accepted = Ledger(id);
  EXPECT_EQ(accepted.status, "submitted") << accepted.reason;
  // The reference is the one the driver returned for the job; without tracking it would be empty.
  EXPECT_FALSE(accepted.os_ref.empty());

  // The monitor follows the job until the scheduler reports it done.
  bool completed = false;
  // The scheduler works in real time, so the loop waits on the steady clock for up to 20 s, with a
  // monitor pass about every 50 ms.
  for (auto until = std::chrono::steady_clock::now() + 20s; !completed && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(50ms)) {
    auto pass = activity_->Monitor(ctx_);
    ASSERT_TRUE(pass) << pass.error().Message();
    // Another final state doesn't end the loop early; it runs to the deadline, and the message
    // below names the status.
    completed = Ledger(id).status == "completed";
  }
  EXPECT_TRUE(completed) << "the ledger row stayed " << Ledger(id).status;
}

}  // namespace
}  // namespace qb::print::service
