// The activity view and the Shipping Labels screen against a real CUPS
// scheduler (the one CUPS_SERVER names; tools/cups-sandbox.sh starts a
// private one) through the real tracking driver. Without a reachable
// scheduler these tests fail; QB_SKIP_CUPS=1 skips them.
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "internal/config/file_provider.h"
#include "internal/fsx/files.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/testing/client_fixture.h"
#include "internal/modules/connect/testing/stored_pairing.h"
#include "internal/modules/print/drivers/cups_driver.h"
#include "internal/modules/print/drivers/testing/cups_scheduler.h"
#include "internal/modules/print/ledger/ledger_status.h"
#include "internal/platform/key_store.h"
#include "internal/platform/testing/recording_desktop.h"
#include "internal/ui/panels/print/history/testing/history_screen.h"
#include "internal/ui/panels/print/shipping/shipping_panel.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono_literals;
using connect::testing::Json;
using fakes::Reply;
using ::testing::HasSubstr;
using ::testing::Not;

// Falls back to the bare name, leaving the lookup to PATH, when /usr/sbin holds no executable of
// that name.
std::string sbinTool(const std::string& name) {
  std::string path = "/usr/sbin/" + name;
  return ::access(path.c_str(), X_OK) == 0 ? path : name;
}

// Gives each test a raw queue of its own in the scheduler and points printer P1 at it. Submitted
// puts a waiting job there through the activity ledger, for the history screen tests; OpenShipping
// builds the shipping panel over a fake backend, for the label tests. The checks then compare what
// the screen and the ledger say with what the scheduler's own tools report.
class PrintScreensCUPSTest : public testing::HistoryScreenTest {
 protected:
  void SetUp() override {
    if (!scheduler_.Use()) return;
    HistoryScreenTest::SetUp();
    env_.Set("CUPS_SERVER", scheduler_.Server());
    // The process id and a counter make the name unique, such as "qbh-4242-0", so tests sharing
    // one scheduler, even from parallel processes, do not see each other's jobs.
    static std::atomic<int> next{0};
    queue_ = fmt::format("qbh-{}-{}", ::getpid(), next++);
    // -E has to follow -p: there lpadmin takes it as enabling the queue and accepting jobs, while
    // ahead of -p it asks for encryption.
    ASSERT_EQ(print::testing::CUPSTool(sbinTool("lpadmin"),
                                       {"-p", queue_, "-E", "-v", "file:///dev/null", "-m", "raw"})
                  .exit_code,
              0);
    // P1's address becomes the queue name, so an action on this printer's rows reaches the queue
    // made above.
    Exec("UPDATE printers SET address = ? WHERE id = 'P1'", queue_);
    cups_ = print::NewCUPSDriver(logging::Discard(), clock_);
    UseDriver(cups_);
  }
  void TearDown() override {
    // shown_ is cleared before the shipping panel is destroyed, and the panel goes before the base
    // fixture is torn down, because it was given pointers to that fixture's window, tasks and
    // clock.
    shown_ = nullptr;
    shipping_.reset();
    HistoryScreenTest::TearDown();
    // Set only by the tests that call OpenShipping.
    if (connect_) {
      EXPECT_TRUE(connect_->Stop(Context::Background()));
    }
    if (!queue_.empty()) print::testing::CUPSTool(sbinTool("lpadmin"), {"-x", queue_});
  }
  // The scheduler's long listing of the queue's unfinished jobs.
  std::string SchedulerListing() { return print::testing::CUPSTool("lpstat", {"-l", "-o", queue_}).combined; }
  // How many jobs the scheduler's queue holds, finished ones included.
  std::size_t SchedulerJobs() {
    // "-W all" adds finished jobs to the listing, so a job that was printed and sent again would
    // count as two.
    const process::Output listed = print::testing::CUPSTool("lpstat", {"-W", "all", "-o", queue_});
    std::size_t count = 0;
    // Job ids read "<queue>-<number>", so each occurrence of the queue name with a trailing dash
    // is one job; searching on from at + 1 finds the next.
    for (std::size_t at = listed.combined.find(queue_ + "-"); at != std::string::npos;
         at = listed.combined.find(queue_ + "-", at + 1)) {
      ++count;
    }
    return count;
  }
  // Every job the queue takes from now on waits there, held, with its
  // document in the scheduler's spool; the printer stays ready.
  void HoldNewJobs() {
    // The default applies to jobs submitted after it is set, so a test has to call this before it
    // clicks a print button.
    ASSERT_EQ(print::testing::CUPSTool(sbinTool("lpadmin"), {"-p", queue_, "-o", "job-hold-until-default=indefinite"})
                  .exit_code,
              0);
  }
  // The document of the queue's one job as the scheduler holds it: what the
  // raw queue hands its device. (A raw queue with a file: device writes
  // through a filter of the full CUPS install, which the sandbox lacks.)
  std::string HeldDocument() {
    const char* sandbox = ::getenv("QB_CUPS_SANDBOX");
    // EXPECT does not end the function, and ASSERT cannot be used in one that returns a value; the
    // check further down therefore returns "" before a null folder or a missing job is used.
    EXPECT_NE(sandbox, nullptr) << "QB_CUPS_SANDBOX names the scheduler's folder (tools/cups-sandbox.sh env)";
    const std::string listed = print::testing::CUPSTool("lpstat", {"-o", queue_}).combined;
    const std::string prefix = queue_ + "-";
    const auto at = listed.find(prefix);
    EXPECT_NE(at, std::string::npos) << listed;
    if (sandbox == nullptr || at == std::string::npos) return "";
    // strtol stops at the first character that is no digit: "qbh-4242-0-17 user" gives 17, and
    // CUPS spools that job's first document as "d00017-001".
    const long number = std::strtol(listed.c_str() + at + prefix.size(), nullptr, 10);
    const auto document = std::filesystem::path(sandbox) / "spool" / fmt::format("d{:05}-001", number);
    return fsx::ReadFile(document.string()).value_or("");
  }

  // A one-shot output of `kind` the scheduler accepted and, its queue
  // disabled once the ledger found the printer ready, holds.
  std::string Submitted(const std::string& kind = "test") {
    const std::string png = "\x89PNG waiting";
    // The callback runs cupsdisable just before it prints. A disabled queue still accepts jobs but
    // does not start them, so the job stays waiting for as long as the test needs it. The callback
    // uses locals by reference, so it relies on being run within this call.
    EXPECT_TRUE(activity_->PrintExternal(Context::Background(), kind, "", "P1", queue_, {.Copies = 1},
                                         [&](const Context& c, const print::PrintOpts& opts) {
                                           EXPECT_EQ(
                                               print::testing::CUPSTool(sbinTool("cupsdisable"), {queue_}).exit_code,
                                               0);
                                           return print::AsTracked(cups_.get())
                                               ->PrintTracked(c, queue_,
                                                              {reinterpret_cast<const std::uint8_t*>(png.data()),
                                                               png.size()},
                                                              opts);
                                         }));
    // In rowid order the last row is the one just added. The result is empty when nothing was
    // recorded, which callers assert against before using the id.
    auto ids = Column("SELECT job_id FROM print_activity ORDER BY rowid");
    return ids.empty() ? "" : ids.back();
  }

  // `label` is the JSON the backend answers for label sh-1. The list holds just that label, so the
  // screen has a single "Print ZPL" and a single "Print PDF" button to click by caption.
  void OpenShipping(const std::string& label) {
    backend_ = fakes::HttpFake::Start();
    connect_ = connect::NewModule({.Keys = platform::NewFileKeyStore(dir_.path() / "keys"),
                                   .Clock = std::make_shared<clock::FakeClock>(clock_.Now())});
    auto opened = store::Open((dir_.path() / "brenk.db").string(), logging::Discard());
    ASSERT_TRUE(opened);
    core::ModuleDeps deps{.Store = std::shared_ptr<store::SQLiteStore>(std::move(*opened)),
                          .EventBus = busShared_,
                          .Config = config::NewProvider({{"connect.base_url", backend_->BaseUrl()}}, "")->Sub("connect"),
                          .DeviceID = "01HZXW3QEXAMPLE0000000000",
                          .AppVersion = "1.2.3"};
    ASSERT_TRUE(connect_->Init(Context::Background(), deps));
    // The panel draws label rows only while the device is paired, so the pairing is stored before
    // the panel is shown.
    ASSERT_TRUE(connect::testing::SaveStoredPairing(*connect_->AuthStore(), clock_.Now()));
    backend_->Script("GET", "/v1/api/brenk/shipping/labels/",
                     {Json(200, R"([{"shipment_public_id":"sh-1","carrier":"UPS"}])")});
    backend_->Script("GET", "/v1/api/brenk/shipping/labels/sh-1/", {Json(200, label)});
    shipping_ = NewShippingPanel({.connectModule = connect_,
                                  .printerRepo = printers_,
                                  .driver = cups_,
                                  .desktop = &desktop_,
                                  .window = ui_.get(),
                                  .tasks = &tasks_,
                                  .clock = &clock_,
                                  .logger = log_.Logger()});
    // The ledger is attached before the panel is first drawn, so no click can come ahead of it.
    shipping_->SetActivity(activity_.get());
    // The panel starts its loads from its first Layout, so it must be drawn and those loads
    // finished before a test can click a row's button.
    Show(*shipping_);
    Settle();
  }

  print::testing::CUPSScheduler scheduler_;
  std::string queue_;
  std::shared_ptr<print::CUPSDriver> cups_;
  platform::testing::RecordingDesktop desktop_;
  std::unique_ptr<fakes::HttpFake> backend_;
  std::shared_ptr<connect::Module> connect_;
  std::shared_ptr<ShippingPanel> shipping_;
};

// A job the scheduler holds is cancelled in the scheduler's queue.
TEST_F(PrintScreensCUPSTest, CancelOfAnOSSideRowCancelsItInTheScheduler) {
  const std::string id = Submitted();
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(Ledger(id).status, "submitted");
  // The screen is made after the job exists, so the row is there to be drawn once the tasks have
  // run.
  Make();
  Tasks().RunAll();
  Frame();
  Click("Cancel");
  Tasks().RunAll();
  Frame();
  EXPECT_EQ(Panel().activityPanel()->message(), "Queue updated");
  const auto row = Ledger(id);
  // The reason and the source "os" set a cancellation accepted by the scheduler apart from a row
  // merely marked cancelled in the ledger.
  EXPECT_EQ(row.status, "cancelled");
  EXPECT_EQ(row.reason, "OS accepted cancellation; paper already printed cannot be recalled");
  EXPECT_EQ(row.completion_source, "os");
  EXPECT_TRUE(Shows(fmt::format("test | {} | cancelled", id)));
  // Undoes the cupsdisable made in Submitted.
  ASSERT_EQ(print::testing::CUPSTool(sbinTool("cupsenable"), {queue_}).exit_code, 0);
}

// An old station ticket the monitor held in the scheduler's queue is
// released there, and waits in that queue to print again.
TEST_F(PrintScreensCUPSTest, ReleaseOfAnOSHeldRowReleasesItInTheScheduler) {
  const Context ctx = Context::Background();
  const std::string id = Submitted("station_ticket");
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(Ledger(id).status, "submitted");
  // The fake clock jumps ahead, so the ticket has grown old without real waiting when Monitor
  // looks at it.
  clock_.Advance(31min);
  ASSERT_TRUE(activity_->Monitor(ctx));
  const auto held = Ledger(id);
  ASSERT_EQ(held.status, "held");
  EXPECT_EQ(held.reason, print::ledger::kReasonOSHeld);
  // The ledger's "held" alone would not show that the scheduler took the hold; its long listing
  // names the reason itself.
  EXPECT_THAT(SchedulerListing(), HasSubstr("job-hold-until-specified")) << "held in the scheduler";
  Make();
  Tasks().RunAll();
  Frame();
  // The screen writes the stored kind "station_ticket" with a space.
  EXPECT_TRUE(Shows(fmt::format("station ticket | {} | held", id)));
  Click("Release");
  Tasks().RunAll();
  Frame();
  EXPECT_EQ(Panel().activityPanel()->message(), "Queue updated");
  const auto released = Ledger(id);
  EXPECT_EQ(released.status, "submitted");
  EXPECT_EQ(released.reason, print::ledger::kReasonOSReleased);
  EXPECT_THAT(SchedulerListing(), Not(HasSubstr("job-hold-until-specified"))) << "waiting in the queue, not held";
  // Finished jobs count too, so exactly one means the original job was released and not replaced
  // by a second copy.
  EXPECT_EQ(SchedulerJobs(), 1U);
  EXPECT_TRUE(Shows(fmt::format("station ticket | {} | submitted", id)));
  EXPECT_FALSE(Shows("Release"));
  // Enabled only now: until here the disabled queue kept the released job from printing, so the
  // checks above do not race with the scheduler.
  ASSERT_EQ(print::testing::CUPSTool(sbinTool("cupsenable"), {queue_}).exit_code, 0);
}

// Pausing the printer's Brenk queue holds its one-shot output here.
TEST_F(PrintScreensCUPSTest, APausedQueueKeepsOutputFromTheScheduler) {
  Queue("Honey");
  Make();
  Tasks().RunAll();
  Frame();
  Click("Pause Brenk queue");
  Tasks().RunAll();
  Frame();
  EXPECT_TRUE(activity_->Paused(Context::Background(), "P1"));
  EXPECT_TRUE(Shows("Resume Brenk queue"));
  // The pause has to stop the output before its callback, which is where a driver would be called;
  // the call fails and the callback's ADD_FAILURE must not be reached.
  EXPECT_FALSE(activity_->PrintExternal(Context::Background(), "test", "", "P1", queue_, {.Copies = 1},
                                        [](const Context&, const print::PrintOpts&) -> Result<std::string> {
                                          ADD_FAILURE() << "nothing is printed";
                                          return std::string();
                                        }));
}

TEST_F(PrintScreensCUPSTest, AZPLLabelReachesTheSchedulersQueue) {
  // The text has no quotes or backslashes, so it can be put into the JSON below without escaping.
  const std::string zpl = "^XA^FO50,50^FDJane Doe^FS^XZ";
  HoldNewJobs();
  OpenShipping(fmt::format(R"({{"shipment_public_id":"sh-1","label_format":"zpl","label_zpl":"{}"}})", zpl));
  Click("Print ZPL");
  Tasks().RunAll();
  Frame();
  EXPECT_EQ(shipping_->state().statusMsg, "Label sent to " + queue_);
  // Shows that the label went through the activity ledger and not straight to the driver.
  EXPECT_EQ(Column("SELECT status FROM print_activity WHERE kind = 'shipping_label'"),
            std::vector<std::string>{"submitted"});
  EXPECT_EQ(SchedulerJobs(), 1U);
  EXPECT_EQ(HeldDocument(), zpl) << "the raw queue holds the label as sent";
}

TEST_F(PrintScreensCUPSTest, APDFLabelReachesTheSchedulersQueue) {
  const std::string pdf = "%PDF-1.7\nJane Doe, 1 Main Street\n%%EOF\n";
  HoldNewJobs();
  OpenShipping(R"({"shipment_public_id":"sh-1","label_format":"pdf","label_url":"URL"})");
  // The backend's address is known only once OpenShipping has started it, so the reply with a
  // label_url that can be downloaded is scripted here, before the click.
  backend_->Script("GET", "/v1/api/brenk/shipping/labels/sh-1/",
                   {Json(200, fmt::format(R"({{"shipment_public_id":"sh-1","label_url":"{}/files/l.pdf"}})",
                                          backend_->BaseUrl()))});
  backend_->Script("GET", "/files/l.pdf", {Reply{.body = pdf, .content_type = "application/pdf"}});
  Click("Print PDF");
  Tasks().RunAll();
  Frame();
  EXPECT_EQ(shipping_->state().statusMsg, "Label sent to " + queue_);
  EXPECT_EQ(SchedulerJobs(), 1U);
  // With a printer selected the PDF goes to its queue, and the system viewer is not opened.
  EXPECT_TRUE(desktop_.OpenedPaths().empty());
  EXPECT_EQ(HeldDocument(), pdf) << "the raw queue holds the download as it came";
}

}  // namespace
}  // namespace qb::print_panels
