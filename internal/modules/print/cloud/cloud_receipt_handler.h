#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/task_group.h"
#include "internal/clock/task_runner.h"
#include "internal/events/bus.h"
#include "internal/events/handler_gate.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/cloud/cloud_job.h"
#include "internal/modules/print/cloud_ports.h"
#include "internal/modules/print/test_printer.h"
#include "internal/modules/print/jobs/topics.h"

// Executes on this till the print jobs the backend pushes to it and tells the
// backend how each ended. Deliveries repeat (reconnects, replays of pending
// jobs) and a cancellation may overtake its job, so a job is never printed
// twice: a watch follows each job in flight, cancelled jobs leave a tombstone
// for 30 minutes, and a repeated job is answered from the receipt job that
// already exists.
namespace qb::print {

class PrinterRepo;
class ReceiptSpooler;

// Listens on "connect.job.received" (a CloudJob, or the raw JSON of one as a
// std::string), "connect.job.cancel" (the backend job ID as a std::string)
// and the spooler's outcome topics, and reports "printed", "failed",
// "retrying" (at most once per job) or "cancelled".
//
// A job is acknowledged once this till holds it for good: its receipt job is
// written (or was before), or it has been answered without one (a test page,
// a job that cannot print, one cancelled before). A job whose receipt job
// could not be written is not acknowledged, so the backend sends it again.
class CloudReceiptHandler {
 public:
  using StoreNameFunc = std::function<std::string()>;

  // The resolver, reporter, acknowledger, test printer and runner may be
  // null; everything given must outlive the handler. Test pages print on tasks of `runner`,
  // whose owner then waits for them, or else of the handler's own group;
  // either way a panic ends only that task.
  CloudReceiptHandler(ReceiptSpooler& spooler, PrinterRepo& printers, StationPrinterResolver* resolver,
                      JobStatusReporter* reporter, JobAcknowledger* acknowledger, events::Bus& bus,
                      logging::Logger logger, clock::Clock& clock, TestPrinter* test_printer,
                      clock::TaskRunner* runner = nullptr);
  // Stops when still subscribed; cancels test pages still printing and waits
  // for the tasks of its own group.
  ~CloudReceiptHandler();
  CloudReceiptHandler(const CloudReceiptHandler&) = delete;
  CloudReceiptHandler& operator=(const CloudReceiptHandler&) = delete;

  // The name of the store the signed-in staff member selected; printed when a
  // document names no store.
  void SetStoreNameFunc(StoreNameFunc store_name);

  void Start();
  // Unsubscribes and forgets the jobs in flight; a later delivery of one of
  // them is answered from its receipt job. Tombstones and test pages stay.
  void Stop();

  // Executes one job, as a delivery on the bus does.
  void HandleJob(const Context& ctx, const CloudJob& job);
  // Withdraws one job while it still waits on this till, and reports where it
  // stands.
  void HandleCancel(const Context& ctx, std::string_view job_id);

 private:
  struct CloudWatch {
    std::string cloudJobID;
    std::string localJobID;     // the receipt job, once known
    bool retryingSent = false;  // "retrying" has been reported
    bool cancelPending = false;  // cancelled before the receipt job was known
  };
  struct TestPrintRecord {
    std::string status;  // empty while printing
    std::string errMsg;
    clock::SystemTime at;
  };

  void onCloudJob(const Context& ctx, const events::Event& event);
  void onLocalOutcome(std::string_view status, const ReceiptJobEvent& job);
  void handleTestPrint(const Context& ctx, const CloudJob& job);
  void finishTestPrint(const std::string& job_id, std::string_view status, std::string_view error_text);
  bool reportExisting(const Context& ctx, const std::string& key, const std::shared_ptr<CloudWatch>& watch);
  std::string resolvePrinter(const Context& ctx, const CloudJob& job);
  void forget(const std::string& key, const std::shared_ptr<CloudWatch>& watch);
  // Answers a job that cannot print: acknowledged, then reported failed.
  void reject(std::string_view job_id, std::string_view error_text);
  void acknowledge(std::string_view job_id);
  void reportAttempts(std::string_view job_id, std::string_view status, std::string_view error_text,
                      int attempts = 0);
  void pruneTombstonesLocked();
  std::string storeName();

  ReceiptSpooler& receiptSpooler_;
  PrinterRepo& printerRepo_;
  StationPrinterResolver* stationResolver_;
  JobStatusReporter* statusReporter_;
  JobAcknowledger* acknowledger_;
  events::Bus& bus_;
  logging::Logger logger_;
  clock::Clock& clock_;
  TestPrinter* testPrinter_;

  std::mutex mu_;  // guards everything below up to the gate
  StoreNameFunc storeName_;
  std::vector<events::UnsubscribeFunc> unsubscribe_;
  std::map<std::string, std::shared_ptr<CloudWatch>> watches_;  // by local key
  std::map<std::string, clock::SystemTime> cancelled_;          // backend job ID -> when
  std::map<std::string, TestPrintRecord> testPrints_;           // by backend job ID

  events::HandlerGate gate_;  // closed by Stop: no handler runs on after it

  // Test pages run on tasks that may outlast a shutdown; the handler ends
  // them and waits before it goes.
  Context lifetime_ = Context::Background();
  CancelFunc endLifetime_;
  clock::TaskGroup ownTasks_;
  clock::TaskRunner& tasks_;  // ownTasks_ unless a runner was given
};

}  // namespace qb::print
