#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/jobs/label_job.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/history/coalesced_reads.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::print {
class Activity;
class JobRepo;
class Spooler;
}  // namespace qb::print

namespace qb::print_panels {

// What the background work left for the next frame; each part replaces an
// earlier one not yet taken.
struct HistoryStaged {
  std::optional<std::vector<print::PrintJob>> jobs;
  std::optional<StatusReport> status;
};

// The label history's blocking work: reloads of the job list and the
// per-job actions, each on the window's task runner with a copy of the job
// it acts on, staging its outcome under the lock and asking for a frame.
// Tasks hold this object, so it lives until the last of them ends.
class HistoryWork final : public std::enable_shared_from_this<HistoryWork> {
 public:
  // Jobs listed per read.
  static constexpr int kListLimit = 50;

  HistoryWork(std::shared_ptr<print::JobRepo> jobs, print::Spooler& spooler, toolkit::WindowHost& window,
              clock::TaskRunner& tasks, logging::Logger logger);

  // The status the reads ask for; none for every status. Any thread.
  void SetFilter(std::optional<std::string> status);
  // Reads the list again; coalesced.
  void Reload();

  void RetryNow(print::Activity& activity, print::PrintJob job);
  void Cancel(print::Activity& activity, print::PrintJob job);
  // Queues one copy of the job under `key`, not tied to its batch.
  void Reprint(print::PrintJob job, std::string key);
  void VoidAll(print::PrintJob job);
  // Cancels the label work waiting on every printer.
  void CancelAll(print::Activity& activity);

  // Frame thread: what was staged since the last call.
  HistoryStaged Take();
  // List reads made so far.
  std::uint64_t ListReads() const;

 private:
  void run(const char* name, std::function<void(HistoryWork&)> fn);
  void readList();
  void report(StatusReport status);

  std::shared_ptr<print::JobRepo> jobs_;
  print::Spooler& spooler_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;
  CoalescedReads reads_;

  mutable std::mutex mu_;
  HistoryStaged staged_;              // guarded by mu_
  std::optional<std::string> filter_;  // guarded by mu_
  std::uint64_t listReads_ = 0;       // guarded by mu_
};

}  // namespace qb::print_panels
