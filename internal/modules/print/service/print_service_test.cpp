/*
 * Tests the service's polling and test prints against a driver that records instead of printing,
 * with a test database, a recording bus and a clock moved by hand. The poll tests wait for bus
 * events, because polling runs on a background task. The print tests compare the recorded method,
 * address, options and picture size. They cover both routes, straight to the driver and through
 * the ledger of an attached spooler.
 */
#include "internal/modules/print/service/print_service.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/events/testing/recording_bus.h"
#include "internal/modules/print/testing/ledger.h"
#include "internal/modules/print/render/image_decode.h"
#include "internal/modules/print/testing/database.h"

namespace qb::print::service {
namespace {

using namespace std::chrono_literals;

// Answers status queries (failing for the addresses in `failing`) and keeps
// every print with its image.
class RecordingDriver : public PrinterDriver {
 public:
  struct PrintCall {
    std::string method;  // "Print" or "PrintTracked"
    std::string address;
    PrintOpts opts;
    // A copy, since the span passed to the driver is only lent for the call.
    std::vector<std::uint8_t> image;
  };

  Result<std::vector<PrinterInfo>> Discover(const Context&) override { return std::vector<PrinterInfo>{}; }
  std::string ID() const override { return "os_driver"; }
  ::qb::Status Print(const Context&, std::string_view address, std::span<const std::uint8_t> data,
                     const PrintOpts& opts) override {
    Record("Print", address, data, opts);
    return Ok();
  }
  ::qb::Status PrintPDF(const Context&, std::string_view, std::span<const std::uint8_t>, const PrintOpts&) override {
    return Fail("not used");
  }
  ::qb::Status PrintRaw(const Context&, std::string_view, std::span<const std::uint8_t>, const PrintOpts&) override {
    return Fail("not used");
  }
  Result<PrinterStatus> Status(const Context&, std::string_view address) override {
    // This text is expected again in the published status and in the printer's last_error column.
    if (failing.contains(std::string(address))) return Fail("lpstat exploded");
    // The driver's own time, which the poll replaces with its own.
    return PrinterStatus{.Online = true, .LastSeen = std::chrono::system_clock::time_point{}};
  }

  // Returns a copy made under the lock, so a test can go through it while another task prints.
  std::vector<PrintCall> Prints() const {
    std::lock_guard lock(mu_);
    return prints_;
  }

  // Read by the poll task without the lock, so it must be filled before polling starts.
  std::set<std::string> failing;

 protected:
  void Record(std::string method, std::string_view address, std::span<const std::uint8_t> data,
              const PrintOpts& opts) {
    std::lock_guard lock(mu_);
    prints_.push_back({std::move(method), std::string(address), opts, {data.begin(), data.end()}});
  }

 private:
  mutable std::mutex mu_;
  std::vector<PrintCall> prints_;
};

// The same with job tracking; every job is "Q-7".
class TrackingDriver : public RecordingDriver, public TrackedPrinterDriver {
 public:
  Result<std::string> PrintTracked(const Context&, std::string_view address, std::span<const std::uint8_t> data,
                                   const PrintOpts& opts) override {
    Record("PrintTracked", address, data, opts);
    return std::string("Q-7");
  }
  ::qb::Status CancelJob(const Context&, std::string_view, std::string_view) override { return Ok(); }
  Result<std::string> JobStatus(const Context&, std::string_view, std::string_view) override {
    // No test here runs the ledger's monitor, so a fixed answer is enough.
    return std::string("submitted");
  }
  Result<FoundJob> FindJob(const Context&, std::string_view, std::string_view) override { return FoundJob{}; }
};

// Starts each test with a plain recording driver and no spooler, so test prints go straight to the
// driver unless AttachSpoolerWithLedger is called.
class PrintServiceTest : public testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    printers_ = std::make_unique<PrinterRepo>(*db_, clock_);
    UseDriver(std::make_shared<RecordingDriver>());
  }
  void TearDown() override {
    // The service goes first: this ends its poll, and it holds a bare pointer to the spooler,
    // which in turn points to the ledger.
    service_.reset();
    spooler_.reset();
    activity_.reset();
  }

  void UseDriver(std::shared_ptr<RecordingDriver> driver) {
    // Destroys the old service, and with it a running poll, before the driver is exchanged.
    service_.reset();
    driver_ = std::move(driver);
    // The interval of 0 selects the 10 s default, which the polling test relies on.
    service_ = std::make_unique<PrintService>(driver_, *printers_, bus_, logging::Logger(log_), 0ms, clock_);
    // Without a renderer, receipt printers would get the label page and the receipt cases would
    // test the wrong path.
    ASSERT_TRUE(service_->Renderer());
  }
  // A receipt spooler with a ledger, whose default profile prints 58 mm wide.
  void AttachSpoolerWithLedger() {
    // Uses the current driver and service, so it has to follow UseDriver, which builds a service
    // that knows no spooler.
    activity_ = std::make_unique<testing::LedgerUnderTest>(*db_, driver_, [] { return Attribution{}; }, clock_);
    jobs_ = std::make_unique<ReceiptJobRepo>(*db_, clock_);
    ReceiptConfig defaults = DefaultReceiptConfig();
    // Differs from the standard 72 mm, so a print 58 mm wide shows that the profile came from the
    // spooler.
    defaults.PrintableWidthMM = 58;
    spooler_ = std::make_unique<ReceiptSpooler>(*jobs_, *printers_, driver_, service_->Renderer(), bus_,
                                                logging::Discard(), SpoolerConfig{}, defaults, clock_);
    spooler_->SetActivity(activity_.get());
    service_->SetReceiptSpooler(spooler_.get());
  }
  void AddSizedPrinter(const std::string& id, const std::string& type, int dpi, double width_mm, double height_mm) {
    Exec("INSERT INTO printers (id, name, address, printer_type, dpi, label_width_mm, label_height_mm) "
         "VALUES (?, ?, ?, ?, ?, ?, ?)",
         id, id, id + "_Queue", type, dpi, width_mm, height_mm);
  }
  static ImageSize SizeOf(const std::vector<std::uint8_t>& png) {
    auto size = decodeImageHeader(png);
    EXPECT_TRUE(size) << size.error().Message();
    // The failure is already recorded above, and the zero size lets the caller's comparisons go on
    // instead of reading a missing value.
    return size.value_or(ImageSize{});
  }

  std::shared_ptr<testsupport::RecordingHandler> log_ = std::make_shared<testsupport::RecordingHandler>();
  events::testing::RecordingBus bus_;
  std::unique_ptr<PrinterRepo> printers_;
  std::shared_ptr<RecordingDriver> driver_;
  std::unique_ptr<testing::LedgerUnderTest> activity_;
  std::unique_ptr<ReceiptJobRepo> jobs_;
  std::unique_ptr<ReceiptSpooler> spooler_;
  std::unique_ptr<PrintService> service_;
};

TEST_F(PrintServiceTest, EveryPollAnnouncesEveryPrinterAndAFailedQueryMeansOffline) {
  AddPrinter("P1", "A-Front");
  AddPrinter("P2", "B-Back", "label");
  AddPrinter("P3", "C-Bar", "label");
  // The failing printer is the middle one, so an event for P3 shows that the round goes on after
  // an error.
  driver_->failing = {"B-Back_Queue"};
  service_->StartPolling(ctx_);

  // Blocks until the background poll has published, which replaces a fixed sleep.
  const auto first = bus_.WaitFor(3);
  ASSERT_EQ(first.size(), 3u);
  std::vector<std::pair<std::string, bool>> seen;
  for (const auto& event : first) {
    EXPECT_EQ(event.Type, "printer.status.changed");
    const auto* payload = event.As<PrinterStatusEvent>();
    ASSERT_NE(payload, nullptr);
    seen.emplace_back(payload->PrinterID, payload->Status.Online);
    // The driver reports the epoch, so equality with the test's clock shows that the service put
    // in its own time.
    EXPECT_EQ(payload->Status.LastSeen, clock_.Now());
    EXPECT_EQ(payload->Status.Error, payload->PrinterID == "P2" ? "lpstat exploded" : "");
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"P1", true}, {"P2", false}, {"P3", true}}));
  // Each row is stored before its event is published, so after the third event the table can be
  // read without further waiting.
  EXPECT_EQ(Column("SELECT id || ' ' || status || ' ' || IFNULL(last_error, '-') FROM printers ORDER BY id"),
            (std::vector<std::string>{"P1 online -", "P2 offline lpstat exploded", "P3 online -"}));

  // Nothing changed, and the next poll (10 s by default) announces all again.
  ASSERT_TRUE(clock_.BlockUntil(ctx_, 1));
  // The wait above makes sure that the loop already sits on its ticker. Advancing sooner could
  // move the clock before the ticker exists, and the second round would never come.
  clock_.Advance(10s);
  EXPECT_EQ(bus_.WaitFor(6).size(), 6u);

  service_->StopPolling();
  auto started = log_->WithMessage("printer status polling started");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(std::get<std::string>(testsupport::AttrOf(started[0], "interval")), "10s");
  EXPECT_EQ(log_->WithMessage("printer status polling stopped").size(), 1u);
}

TEST_F(PrintServiceTest, PollingStartsOnceAndStopsOnlyWhatRuns) {
  service_->StopPolling();
  // Stopping when nothing runs must not even log.
  EXPECT_TRUE(log_->Records().empty());

  service_->StartPolling(ctx_);
  service_->StartPolling(ctx_);
  service_->StopPolling();
  service_->StopPolling();
  // Two starts and two stops leave one message each. With no printers stored the poll itself logs
  // nothing, even when it is stopped halfway.
  EXPECT_EQ(log_->Messages(),
            (std::vector<std::string>{"printer status polling started", "printer status polling stopped"}));
}

TEST_F(PrintServiceTest, EachPrinterGetsItsTestPageStraightFromTheDriver) {
  struct Case {
    std::string type;
    int dpi;
    double width_mm, height_mm;
    int image_width, image_height;  // -1: as long as the receipt
    PrintOpts opts;
  };
  // Sizes are cut to whole pixels: 50 mm at 203 dpi is 399.6 and gives 399, 72 mm at 300 dpi is
  // 850.4 and gives 850. A label size of 0 gives a page of 100 × 100. "Receipt" with a capital and
  // "both" are not the receipt type, so they get the label page.
  const Case cases[] = {
      // Drawn at 203 dpi, but the options say what is stored.
      {"label", 0, 50, 30, 399, 239, {.Copies = 1, .LabelWidth = 50, .LabelHeight = 30, .DPI = 0}},
      {"Receipt", 300, 40, 20, 472, 236, {.Copies = 1, .LabelWidth = 40, .LabelHeight = 20, .DPI = 300}},
      {"both", 203, 0, 0, 100, 100, {.Copies = 1, .LabelWidth = 0, .LabelHeight = 0, .DPI = 203}},
      // The sample receipt with the standard profile: 72 mm at 300 dpi.
      {"receipt", 203, 50, 30, 850, -1, {.Copies = 1, .LabelWidth = 72, .LabelHeight = 0, .DPI = 300}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string id = fmt::format("P{}", i);
    AddSizedPrinter(id, c.type, c.dpi, c.width_mm, c.height_mm);
    auto printed = service_->TestPrint(ctx_, id);
    ASSERT_TRUE(printed) << c.type << ": " << printed.error().Message();

    const auto prints = driver_->Prints();
    // The driver keeps its prints over all cases, so the count grows by one each time and the last
    // entry is this case's.
    ASSERT_EQ(prints.size(), i + 1) << c.type;
    const auto& call = prints.back();
    EXPECT_EQ(call.method, "Print") << c.type;
    EXPECT_EQ(call.address, id + "_Queue");
    // The name is set by the ledger, and no spooler is attached here.
    EXPECT_EQ(call.opts.DocumentName, "") << c.type;
    EXPECT_EQ(call.opts.Copies, c.opts.Copies) << c.type;
    EXPECT_EQ(call.opts.LabelWidth, c.opts.LabelWidth) << c.type;
    EXPECT_EQ(call.opts.LabelHeight, c.opts.LabelHeight) << c.type;
    EXPECT_EQ(call.opts.DPI, c.opts.DPI) << c.type;
    const ImageSize size = SizeOf(call.image);
    EXPECT_EQ(size.width, c.image_width) << c.type;
    if (c.image_height >= 0) {
      EXPECT_EQ(size.height, c.image_height) << c.type;
    } else {
      EXPECT_GT(size.height, 600) << c.type;  // a long receipt, not a label page
    }
  }
}

// Runs the same print with a tracking and a plain driver: both must leave a ledger row, but only
// the first has a job reference to store.
TEST_F(PrintServiceTest, AReceiptPrintersTestPrintIsAnExternalPrintOfTheLedger) {
  struct Case {
    std::shared_ptr<RecordingDriver> driver;
    std::string method, os_ref;
  };
  const Case cases[] = {
      {std::make_shared<TrackingDriver>(), "PrintTracked", "Q-7"},
      {std::make_shared<RecordingDriver>(), "Print", ""},
  };
  AddPrinter("P1", "Front");
  for (const Case& c : cases) {
    // Service, spooler and ledger are built anew around this case's driver, while the database
    // stays the same.
    UseDriver(c.driver);
    AttachSpoolerWithLedger();
    ASSERT_TRUE(service_->TestPrint(ctx_, "P1"));

    const auto prints = c.driver->Prints();
    ASSERT_EQ(prints.size(), 1u) << c.method;
    EXPECT_EQ(prints[0].method, c.method);
    EXPECT_EQ(prints[0].address, "Front_Queue");
    EXPECT_EQ(prints[0].opts.LabelWidth, 58) << "the spooler's default profile";
    EXPECT_EQ(SizeOf(prints[0].image).width, 685);  // 58 mm at 300 dpi
    // The second case finds the first one's row still in the table, so only the newest is taken.
    const auto rows = Column("SELECT job_id FROM print_activity WHERE kind = 'test' ORDER BY rowid DESC LIMIT 1");
    ASSERT_EQ(rows.size(), 1u);
    const auto row = Ledger(rows[0]);
    EXPECT_EQ(row.queue, "external");
    EXPECT_EQ(row.printer_id, "P1");
    EXPECT_EQ(row.order_id, "");
    EXPECT_EQ(row.os_ref, c.os_ref) << c.method;
    // The name carries the job id, which shows that the callback printed with the ledger's options
    // and not with those of the service.
    EXPECT_EQ(prints[0].opts.DocumentName, "Quarn-" + rows[0]);
  }
}

TEST_F(PrintServiceTest, TestPrintFailuresReachTheCaller) {
  AddPrinter("P1", "Front");
  // The profile is stored under the printer's id in the settings table, with a resolution of 50
  // dpi that is refused when it is read.
  Exec("INSERT INTO settings (key, value) VALUES ('receipt_printer:P1', '{\"PaperWidthMM\":80,\"DPI\":50}')");

  // Fails at the lookup, before a picture is made, and the repository's message comes through
  // unchanged.
  auto missing = service_->TestPrint(ctx_, "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "printer \"nope\" not found");
  auto profile = service_->TestPrint(ctx_, "P1");
  ASSERT_FALSE(profile);
  EXPECT_EQ(profile.error().Message(), "invalid receipt paper width, resolution or margins");
  // Neither failure may reach the driver; above all, the refused profile must not be replaced by
  // the defaults and printed.
  EXPECT_TRUE(driver_->Prints().empty());
}

}  // namespace
}  // namespace qb::print::service
