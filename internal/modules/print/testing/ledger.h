#pragma once

// The ledger's tests: recording fake drivers and the ledger over a migrated
// database.

#include <fmt/format.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/modules/print/ledger/activity.h"
#include "internal/modules/print/drivers/printer_driver.h"
#include "internal/modules/print/jobs/label_job_repo.h"
#include "internal/modules/print/jobs/receipt_job_repo.h"
#include "internal/modules/print/testing/database.h"
#include "internal/testsupport/testsupport.h"

namespace qb::print::testing {

// A driver that only prints (no job tracking, no holding).
class FakeBasicDriver : public PrinterDriver {
 public:
  struct PrintCall {
    std::string address;
    PrintOpts opts;
    std::size_t bytes = 0;
  };

  [[nodiscard]] Result<std::vector<PrinterInfo>> Discover(const Context&) override { return std::vector<PrinterInfo>{}; }
  std::string ID() const override { return "os_driver"; }
  ::qb::Status Print(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                     const PrintOpts& opts) override {
    auto printed = Record(ctx, address, data, opts);
    if (!printed) return Fail(printed.error());
    return Ok();
  }
  ::qb::Status PrintPDF(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                        const PrintOpts& opts) override {
    return Print(ctx, address, data, opts);
  }
  ::qb::Status PrintRaw(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                        const PrintOpts& opts) override {
    return Print(ctx, address, data, opts);
  }
  [[nodiscard]] Result<PrinterStatus> Status(const Context&, std::string_view) override {
    std::lock_guard lock(mu);
    ++status_calls;
    if (status_error) return Fail(*status_error);
    return status;
  }

  std::vector<PrintCall> Prints() const {
    std::lock_guard lock(mu);
    return prints;
  }

  mutable std::mutex mu;
  PrinterStatus status{.Online = true};
  std::optional<Error> status_error;
  int status_calls = 0;
  // What the next print answers: a job reference, or a failure.
  Result<std::string> print_result = std::string();
  std::vector<PrintCall> prints;

 protected:
  [[nodiscard]] Result<std::string> Record(const Context&, std::string_view address, std::span<const std::uint8_t> data,
                             const PrintOpts& opts) {
    std::lock_guard lock(mu);
    prints.push_back({std::string(address), opts, data.size()});
    return print_result;
  }
};

// A driver that follows and holds its jobs, answering from a script.
class FakeDriver : public FakeBasicDriver, public TrackedPrinterDriver, public HoldablePrinterDriver {
 public:
  using Call = std::function<void()>;

  [[nodiscard]] Result<std::string> PrintTracked(const Context& ctx, std::string_view address, std::span<const std::uint8_t> data,
                                   const PrintOpts& opts) override {
    return Record(ctx, address, data, opts);
  }
  ::qb::Status CancelJob(const Context&, std::string_view, std::string_view ref) override {
    return Control("cancel", ref, cancel_error);
  }
  ::qb::Status HoldJob(const Context&, std::string_view, std::string_view ref) override {
    return Control("hold", ref, hold_error);
  }
  ::qb::Status ResumeJob(const Context&, std::string_view, std::string_view ref) override {
    return Control("resume", ref, resume_error);
  }
  [[nodiscard]] Result<std::string> JobStatus(const Context&, std::string_view, std::string_view ref) override {
    Call hook;
    Result<std::string> state = std::string("unconfirmed");
    {
      std::lock_guard lock(mu);
      controls.push_back("status " + std::string(ref));
      if (auto it = job_states.find(std::string(ref)); it != job_states.end()) state = it->second;
      hook = on_job_status;
    }
    if (hook) hook();
    return state;
  }

  [[nodiscard]] Result<FoundJob> FindJob(const Context&, std::string_view, std::string_view document) override {
    std::lock_guard lock(mu);
    controls.push_back("find " + std::string(document));
    if (auto it = found_jobs.find(std::string(document)); it != found_jobs.end()) return it->second;
    return FoundJob{};
  }

  std::vector<std::string> Controls() const {
    std::lock_guard lock(mu);
    return controls;
  }

  // Answers of JobStatus by reference; others are "unconfirmed".
  std::map<std::string, Result<std::string>> job_states;
  // Answers of FindJob by document name; others find no job.
  std::map<std::string, Result<FoundJob>> found_jobs;
  // Runs inside each JobStatus call, outside the lock.
  Call on_job_status;
  std::optional<Error> cancel_error, hold_error, resume_error;
  std::vector<std::string> controls;  // "cancel <ref>", "hold <ref>", "status <ref>", "find <document>"...

 private:
  ::qb::Status Control(std::string_view action, std::string_view ref, const std::optional<Error>& error) {
    std::lock_guard lock(mu);
    controls.push_back(fmt::format("{} {}", action, ref));
    if (error) return Fail(*error);
    return Ok();
  }
};

// Both spoolers' repositories, built before the ledger that writes through them.
struct SpoolerRepos {
  SpoolerRepos(store::Store& db, clock::Clock& clock) : receipt_rows(db, clock), label_rows(db, clock) {}
  ReceiptJobRepo receipt_rows;
  JobRepo label_rows;
};

// The ledger as the program builds it, over both spoolers' tables. Held as
// itself, never deleted through an Activity pointer.
class LedgerUnderTest : private SpoolerRepos, public Activity {
 public:
  LedgerUnderTest(store::Store& db, std::shared_ptr<PrinterDriver> driver, CaptureFunc capture, clock::Clock& clock,
                  logging::Logger logger = logging::Discard())
      : SpoolerRepos(db, clock),
        Activity(db, std::move(driver), std::move(capture), clock,
                 SpoolerQueues{.Receipts = receipt_rows, .Labels = label_rows}, std::move(logger)) {}
};

// The ledger over that database with a tracking, holding fake driver.
class ActivityTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    activity_ = std::make_unique<LedgerUnderTest>(*db_, driver_, [] { return TillAttribution(); }, clock_,
                                                  log_.Logger());
  }
  void TearDown() override { activity_.reset(); }

  static Attribution TillAttribution() {
    Attribution a;
    a.StoreID = "S1";
    a.DeviceID = "D1";
    a.StaffID = "U7";
    a.StaffName = "Ada Obi";
    a.Source = "ignored";
    a.Kind = "ignored";
    return a;
  }

  testsupport::CapturedLog log_;
  std::shared_ptr<FakeDriver> driver_ = std::make_shared<FakeDriver>();
  std::unique_ptr<LedgerUnderTest> activity_;
};

}  // namespace qb::print::testing
