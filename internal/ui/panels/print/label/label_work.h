#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/print/render/image.h"
#include "internal/ui/panels/print/label/label_logo.h"
#include "internal/ui/panels/print/label/label_preview.h"
#include "internal/ui/panels/print/label/label_print.h"
#include "internal/ui/panels/print/label/label_search.h"
#include "internal/ui/panels/print/label/label_writeback.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::platform {
class Desktop;
}
namespace qb::print {
class PrinterRepo;
class Renderer;
class Spooler;
}  // namespace qb::print

namespace qb::print_panels {

// What the Print Label screen's background work left for the next frame;
// each part replaces an earlier one not yet taken.
struct LabelStaged {
  std::optional<std::vector<print::Printer>> printers;
  std::optional<FieldErrors> fieldErrors;
  std::optional<StatusReport> status;
  std::optional<std::vector<connect::LocalBatch>> batches;
  std::optional<CatalogueHits> hits;  // the latest search that succeeded
  // The stored batches of the item with this ID.
  struct ItemBatches {
    std::string itemID;
    std::vector<connect::LocalBatch> batches;
  };
  std::optional<ItemBatches> itemBatches;
  std::optional<LabelTextEdit> assetEditQueued;  // an asset's texts were handed to the queue
  bool synced = false;                // a manual sync has ended
  std::optional<print::Image> preview;  // the newest preview drawn
  std::optional<ChosenLogo> chosenLogo;
  std::optional<DefaultLogo> defaultLogo;
};

// The Print Label screen's blocking work and the jobs it follows. Printer
// loads and prints run on the window's task runner; the bus handlers of the
// job topics run on the bus's workers. Outcomes are staged under the lock and
// a frame is asked for. Tasks and handlers hold this object, so it lives
// until the last of them ends.
class LabelWork final : public std::enable_shared_from_this<LabelWork> {
 public:
  LabelWork(print::Spooler& spooler, std::shared_ptr<print::PrinterRepo> printers, toolkit::WindowHost& window,
            clock::TaskRunner& tasks, const clock::Clock& clock, logging::Logger logger);

  // Reads the label printers again; of loads that overlap, the one started
  // last wins. A failed load keeps the list the screen has.
  void LoadPrinters();
  // One print attempt; see RunLabelPrint.
  void Print(LabelPrintRequest request, DraftBatchFunc draft);
  // One catalogue search; a failure is logged and stages nothing.
  void Search(std::shared_ptr<connect::Module> link, LabelMode mode, std::string query);
  // A manual sync of the mode's catalogue, then the search again when
  // `query` is not empty.
  void SyncCatalogue(std::shared_ptr<connect::Module> link, LabelMode mode, std::string query);
  // Reads the picked item's batches; a failure is logged and stages nothing.
  void LoadBatches(std::shared_ptr<connect::Module> link, LabelMode mode, std::string itemID);
  // Queues the label texts with the cloud link.
  void QueueEdit(std::shared_ptr<connect::Module> link, LabelTextEdit edit);
  // Draws the preview. One draw runs at a time: a request meanwhile waits
  // and replaces any other waiting one, and a draw that ends after a newer
  // request stages nothing, so the newest form is the one shown.
  void RenderPreview(std::shared_ptr<const print::Renderer> renderer, PreviewRequest request);
  // The file chooser, then the chosen file when it is an image; a cancel
  // does nothing and a failure is logged.
  void ChooseLogo(platform::Desktop& desktop);
  // Reads the default logo at `path`; a failure is logged and stages the
  // path without a logo.
  void LoadDefaultLogo(std::string path);
  // A job event: acted on only for a job of the latest submission.
  void OnJobEvent(const print::PrintJobEvent& event);
  // Subscribes OnJobEvent to "print.job.printed", "print.job.failed" and
  // "print.job.retrying"; other payloads are ignored.
  std::vector<events::UnsubscribeFunc> Follow(events::Bus& bus);

  // Frame thread: what was staged since the last call.
  LabelStaged Take();

 private:
  // Events of jobs not followed yet, kept for a submission whose jobs move
  // before its task has recorded them.
  static constexpr std::size_t kEarlyEvents = 16;

  // False when the task could not be started (logged).
  bool run(const char* name, std::function<void(LabelWork&)> fn);
  void readPrinters(std::uint64_t load);
  void search(connect::Module& link, LabelMode mode, std::string query);
  void renderPreviews(const print::Renderer& renderer, PreviewRequest request, std::uint64_t generation);
  void track(const LabelPrintOutcome& outcome);
  // Under mu_: the status an event of a followed job shows.
  void follow(const print::PrintJobEvent& event);
  void stage(const std::function<void(LabelStaged&)>& write);

  print::Spooler& spooler_;
  std::shared_ptr<print::PrinterRepo> printers_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  const clock::Clock& clock_;
  logging::Logger logger_;

  std::mutex mu_;
  LabelStaged staged_;                       // guarded by mu_
  std::map<std::string, bool> trackedJobs_;  // guarded by mu_: the jobs of the latest submission
  int totalCount_ = 0;                       // guarded by mu_: its copies
  std::deque<print::PrintJobEvent> early_;   // guarded by mu_
  std::uint64_t loadsStarted_ = 0;           // guarded by mu_
  std::uint64_t loadsSettled_ = 0;           // guarded by mu_: the newest load that ended
  std::uint64_t previewsAsked_ = 0;          // guarded by mu_: the generation of the newest request
  bool previewRunning_ = false;              // guarded by mu_
  std::optional<PreviewRequest> previewWaiting_;  // guarded by mu_: of generation previewsAsked_
};

}  // namespace qb::print_panels
