/*
 * Runs the label screen's blocking calls as background tasks and hands their outcomes to the frame
 * thread through one shared record. A public method starts a named task through run; the task does
 * its slow work without the lock, writes the outcome into staged_ under mu_ and asks for a redraw,
 * and Take empties the record for the frame. Printer loads and previews are numbered, so a late
 * result of an older request cannot replace a newer one. Job events from the bus go through the
 * same lock and become status texts for the submission that track last recorded.
 */
#include "internal/ui/panels/print/label/label_work.h"

#include <fmt/format.h>

#include <filesystem>
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/print/jobs/label_spooler.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/desktop.h"
#include "internal/ui/panels/print/label/label_batches.h"

namespace qb::print_panels {

LabelWork::LabelWork(print::Spooler& spooler, std::shared_ptr<print::PrinterRepo> printers, toolkit::WindowHost& window,
                     clock::TaskRunner& tasks, const clock::Clock& clock, logging::Logger logger)
    : spooler_(spooler),
      printers_(std::move(printers)),
      window_(window),
      tasks_(tasks),
      clock_(clock),
      logger_(std::move(logger)) {}

// The task holds a shared pointer to this object, so the object must already be owned by a
// shared_ptr when a method that starts work is called. Several of the callbacks move out of their
// captures, so each may be called once only.
bool LabelWork::run(const char* name, std::function<void(LabelWork&)> fn) {
  auto started =
      telemetry::SafeGo(tasks_, logger_, name, [self = shared_from_this(), fn = std::move(fn)] { fn(*self); });
  if (!started) logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
  return started.has_value();
}

// `write` runs with mu_ held and mu_ is not recursive, so it must not call stage, Take or another
// method that locks. The redraw is asked for after the lock is released, so a frame that starts at
// once need not wait for it.
void LabelWork::stage(const std::function<void(LabelStaged&)>& write) {
  {
    std::lock_guard lock(mu_);
    write(staged_);
  }
  window_.RequestRedraw();
}

LabelStaged LabelWork::Take() {
  std::lock_guard lock(mu_);
  // Swapping in an empty record delivers each outcome once and also sets `synced` back to false.
  return std::exchange(staged_, {});
}

void LabelWork::LoadPrinters() {
  std::uint64_t load = 0;
  {
    std::lock_guard lock(mu_);
    // Numbers start at 1 while loadsSettled_ starts at 0, so the first load always counts as
    // newer.
    load = ++loadsStarted_;
  }
  run("label.loadPrinters", [load](LabelWork& w) { w.readPrinters(load); });
}

void LabelWork::readPrinters(std::uint64_t load) {
  auto listed = printers_->ListByType(Context::Background(), print::kPrinterTypeLabel);
  if (!listed) logger_.Error("failed to load printers", {{"error", listed.error()}});
  {
    std::lock_guard lock(mu_);
    // If loads 1 and 2 overlap and 2 ends first, loadsSettled_ is 2, and load 1 then finds 1 < 2
    // and drops its list.
    if (load < loadsSettled_) return;  // a newer load has ended first
    // Recorded before the failure check, so a newer load that failed still shuts out an older one
    // that ends after it.
    loadsSettled_ = load;
    if (!listed) return;
    staged_.printers = std::move(*listed);
  }
  window_.RequestRedraw();
}

void LabelWork::Search(std::shared_ptr<connect::Module> link, LabelMode mode, std::string query) {
  run("label.search", [link = std::move(link), mode, query = std::move(query)](LabelWork& w) mutable {
    w.search(*link, mode, std::move(query));
  });
}

void LabelWork::search(connect::Module& link, LabelMode mode, std::string query) {
  auto hits = SearchCatalogue(Context::Background(), link, mode, std::move(query));
  if (!hits) {
    const std::string_view failure = mode == LabelMode::kMaterial ? "material search failed"
                                     : mode == LabelMode::kAsset  ? "asset search failed"
                                                                  : "product search failed";
    logger_.Error(failure, {{"error", hits.error()}});
    return;
  }
  stage([&](LabelStaged& staged) { staged.hits = std::move(*hits); });
}

void LabelWork::SyncCatalogue(std::shared_ptr<connect::Module> link, LabelMode mode, std::string query) {
  run("label.syncCatalogue", [link = std::move(link), mode, query = std::move(query)](LabelWork& w) mutable {
    {
      // The time limit covers the sync alone: its context is cancelled before the search, which
      // runs under a fresh one without a deadline.
      auto [ctx, cancel] = WithTimeout(Context::Background(), kManualSyncLimit);
      // The qualified name is needed because the member of the same name would hide the free
      // function here.
      print_panels::SyncCatalogue(ctx, *link, mode, w.logger_);
      cancel();
    }
    if (!query.empty()) w.search(*link, mode, std::move(query));
    // Staged last and whatever the sync and the search came to, so a frame that sees the flag
    // knows that both are over.
    w.stage([](LabelStaged& staged) { staged.synced = true; });
  });
}

void LabelWork::LoadBatches(std::shared_ptr<connect::Module> link, LabelMode mode, std::string itemID) {
  run("label.loadBatches", [link = std::move(link), mode, itemID = std::move(itemID)](LabelWork& w) mutable {
    auto loaded = LoadItemBatches(Context::Background(), *link, mode, itemID);
    if (!loaded) {
      if (mode == LabelMode::kMaterial) {
        w.logger_.Error("load batches for material failed", {{"error", loaded.error()}, {"material_id", itemID}});
      } else {
        w.logger_.Error("load batches for product failed", {{"error", loaded.error()}, {"public_id", itemID}});
      }
      return;
    }
    // The ID travels with the rows so that whoever takes them can tell which item they belong to.
    // It is moved only here, as the error logs above still need it.
    w.stage([&](LabelStaged& staged) { staged.itemBatches = {std::move(itemID), std::move(*loaded)}; });
  });
}

void LabelWork::QueueEdit(std::shared_ptr<connect::Module> link, LabelTextEdit edit) {
  run("label.writeback", [link = std::move(link), edit = std::move(edit)](LabelWork& w) mutable {
    QueueLabelEdit(Context::Background(), *link, edit, w.logger_);
    if (edit.mode == LabelMode::kAsset) w.stage([&](LabelStaged& staged) { staged.assetEditQueued = std::move(edit); });
  });
}

void LabelWork::RenderPreview(std::shared_ptr<const print::Renderer> renderer, PreviewRequest request) {
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mu_);
    // Counted even when a draw is running: the changed number is how that draw learns that its
    // picture is out of date.
    generation = ++previewsAsked_;
    if (previewRunning_) {
      previewWaiting_ = std::move(request);
      return;
    }
    previewRunning_ = true;
  }
  const bool started = run("label.preview", [renderer = std::move(renderer), request = std::move(request),
                                             generation](LabelWork& w) mutable {
    w.renderPreviews(*renderer, std::move(request), generation);
  });
  if (!started) {
    // Without this reset every later request would be left waiting for a draw that never runs.
    std::lock_guard lock(mu_);
    previewRunning_ = false;
  }
}

void LabelWork::renderPreviews(const print::Renderer& renderer, PreviewRequest request, std::uint64_t generation) {
  for (;;) {
    // Drawn without the lock, so new requests can be recorded meanwhile.
    std::optional<print::Image> image = renderPreview(renderer, request, logger_);
    std::lock_guard lock(mu_);
    if (generation != previewsAsked_) {
      // Asked for again meanwhile: this one is out of date, the waiting one is not.
      request = std::move(*std::exchange(previewWaiting_, std::nullopt));
      generation = previewsAsked_;
      continue;
    }
    // Cleared under the same lock as the check above, so a request that comes later starts its own
    // task and none is lost in between. A failed draw clears it too, but stages nothing.
    previewRunning_ = false;
    if (!image) return;
    staged_.preview = std::move(*image);
    break;
  }
  window_.RequestRedraw();
}

void LabelWork::ChooseLogo(platform::Desktop& desktop) {
  // The desktop is captured by reference and must outlive the task.
  run("label.chooseLogo", [&desktop](LabelWork& w) {
    auto chosen = desktop.OpenFileDialog("Select Logo Image", {"png", "jpg", "jpeg"});
    if (!chosen) {
      w.logger_.Error("file picker error", {{"error", chosen.error()}});
      return;
    }
    if (chosen->empty()) return;
    auto logo = ReadLogo(*chosen);
    if (!logo) {
      const bool unread = logo.error().step == LogoFailure::Step::kRead;
      w.logger_.Error(unread ? "read logo file" : "invalid image file", {{"error", logo.error().error}});
      return;
    }
    std::string filename = std::filesystem::path(*chosen).filename().string();
    w.stage([&](LabelStaged& staged) { staged.chosenLogo = ChosenLogo{std::move(*logo), std::move(filename)}; });
  });
}

void LabelWork::LoadDefaultLogo(std::string path) {
  run("label.defaultLogo", [path = std::move(path)](LabelWork& w) mutable {
    DefaultLogo loaded{.path = path, .bytes = {}};
    if (auto logo = ReadLogo(path)) {
      loaded.bytes = std::move(*logo);
    } else {
      const bool missing = logo.error().step == LogoFailure::Step::kRead;
      w.logger_.Warn(missing ? "default logo file not found" : "default logo invalid image",
                     {{"path", path}, {"error", logo.error().error}});
    }
    w.stage([&](LabelStaged& staged) { staged.defaultLogo = std::move(loaded); });
  });
}

void LabelWork::Print(LabelPrintRequest request, DraftBatchFunc draft) {
  run("label.print", [request = std::move(request), draft = std::move(draft)](LabelWork& w) mutable {
    // Read once, so that the print time and the store date come from the same instant, even around
    // midnight.
    const clock::SystemTime now = w.clock_.Now();
    LabelPrintOutcome outcome = RunLabelPrint(w.spooler_, std::move(request), now, storeDate(now), draft);
    w.track(outcome);
  });
}

void LabelWork::track(const LabelPrintOutcome& outcome) {
  {
    std::lock_guard lock(mu_);
    if (outcome.fieldErrors) staged_.fieldErrors = outcome.fieldErrors;
    if (outcome.batches) staged_.batches = outcome.batches;
    staged_.status = outcome.status;
    // An attempt that made no jobs leaves the earlier submission followed.
    if (!outcome.jobs.empty()) {
      trackedJobs_.clear();
      for (const std::string& id : outcome.jobs) trackedJobs_[id] = true;
      totalCount_ = outcome.copies;
      // A job can move before this task gets the lock, and its events then wait in early_. They
      // are replayed after the status and the count are set, because follow overwrites the one and
      // reads the other; events of other jobs are dropped.
      for (const print::PrintJobEvent& event : std::exchange(early_, {})) follow(event);
    }
  }
  window_.RequestRedraw();
}

void LabelWork::OnJobEvent(const print::PrintJobEvent& event) {
  {
    std::lock_guard lock(mu_);
    if (!trackedJobs_.contains(event.JobID)) {
      early_.push_back(event);
      // The oldest event goes first: the 17th pushes out the 1st.
      if (early_.size() > kEarlyEvents) early_.pop_front();
      return;
    }
    follow(event);
  }
  window_.RequestRedraw();
}

void LabelWork::follow(const print::PrintJobEvent& event) {
  // OnJobEvent has already checked this, but the replay in track passes events of any job.
  if (!trackedJobs_.contains(event.JobID)) return;
  if (event.Status == "printed") {
    // The count is that of the whole submission, so each of its jobs that prints reports the same
    // number.
    staged_.status = {fmt::format("Submitted {} {} to the printer queue", totalCount_, labelNoun(totalCount_)), false};
  } else if (event.Status == "retrying") {
    staged_.status = {fmt::format("Retrying (attempt {})...", event.Attempts), false};
  } else if (event.Status == "failed") {
    staged_.status = {"Print failed: " + (event.Error.empty() ? std::string("unknown error") : event.Error), true};
  }
}

std::vector<events::UnsubscribeFunc> LabelWork::Follow(events::Bus& bus) {
  std::vector<events::UnsubscribeFunc> unsubscribers;
  for (const auto* topic : {&print::kPrintJobPrinted, &print::kPrintJobFailed, &print::kPrintJobRetrying}) {
    unsubscribers.push_back(
        bus.Subscribe(topic->Key(), [work = weak_from_this()](const Context&, const events::Event& event) {
          const auto* job = event.As<print::PrintJobEvent>();
          if (auto w = work.lock(); w && job != nullptr) w->OnJobEvent(*job);
          return Ok();
        }));
  }
  return unsubscribers;
}

}  // namespace qb::print_panels
