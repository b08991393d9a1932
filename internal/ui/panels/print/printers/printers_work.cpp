/*
 * Moves the Printers screen's blocking calls off the frame thread and hands their results back.
 * Each action captures its arguments by value, calls the print service or the repository in a
 * background task and writes the outcome into staged_ through stage; the frame then empties
 * staged_ with Take. List reads are kept to one at a time by reading_ and readWaiting_, and a
 * successful delete or save ends by asking for another read. mu_ is not held while the service or
 * repository works.
 */
#include "internal/ui/panels/print/printers/printers_work.h"

#include "internal/base/context.h"
#include "internal/modules/print/printer_repo.h"
#include "internal/modules/print/service/print_service.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/print/common/panel_text.h"

namespace qb::print_panels {

PrintersWork::PrintersWork(print::service::PrintService& service, std::shared_ptr<print::PrinterRepo> repo,
                           std::shared_ptr<events::Bus> bus, toolkit::WindowHost& window, clock::TaskRunner& tasks,
                           logging::Logger logger)
    : service_(service),
      repo_(std::move(repo)),
      bus_(std::move(bus)),
      window_(window),
      tasks_(tasks),
      logger_(std::move(logger)) {}

void PrintersWork::run(const char* name, std::function<void(PrintersWork&)> fn) {
  auto started = telemetry::SafeGo(tasks_, logger_, name, [self = shared_from_this(), fn = std::move(fn)] { fn(*self); });
  if (!started) logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
}

void PrintersWork::stage(const std::function<void(Staged&)>& write) {
  {
    std::lock_guard lock(mu_);
    // Runs before stage returns, so callers may capture their locals by reference. It must not
    // call Take, stage or Reload, because mu_ is not recursive.
    write(staged_);
  }
  window_.RequestRedraw();
}

Staged PrintersWork::Take() {
  std::lock_guard lock(mu_);
  return std::exchange(staged_, {});
}

std::uint64_t PrintersWork::ListReads() const {
  std::lock_guard lock(mu_);
  return listReads_;
}

void PrintersWork::Reload() {
  {
    std::lock_guard lock(mu_);
    if (reading_) {
      // A flag and not a count: three calls during one read leave a single extra read, so
      // listReads_ grows by two in all.
      readWaiting_ = true;
      return;
    }
    reading_ = true;
  }
  auto started = telemetry::SafeGo(tasks_, logger_, "printers.refreshPrinters",
                                   [self = shared_from_this()] { self->readList(); });
  if (!started) {
    std::lock_guard lock(mu_);
    // Without this reset reading_ would stay true with no task behind it, and every later Reload
    // would return early.
    reading_ = readWaiting_ = false;
    logger_.Warn("background task not started", {{"task", "printers.refreshPrinters"}, {"error", started.error()}});
  }
}

void PrintersWork::readList() {
  for (;;) {
    {
      std::lock_guard lock(mu_);
      // Cleared before the query, so a Reload that arrives while List runs is still seen at the
      // bottom of the loop.
      readWaiting_ = false;
      ++listReads_;
    }
    auto listed = repo_->List(Context::Background());
    if (listed) {
      stage([&](Staged& s) { s.printers = std::move(*listed); });
    } else {
      // A failed read stages nothing, so the frame gets no replacement list; a waiting read still
      // follows.
      logger_.Error("failed to list printers", {{"error", listed.error()}});
    }
    // Testing readWaiting_ and clearing reading_ under one lock means a concurrent Reload either
    // gets another pass here or starts a new task; its request can't fall between the two.
    std::lock_guard lock(mu_);
    if (!readWaiting_) {
      reading_ = false;
      return;
    }
  }
}

void PrintersWork::TestPrint(std::string printerID) {
  run("printers.testPrint", [id = std::move(printerID)](PrintersWork& w) {
    auto printed = w.service_.TestPrint(Context::Background(), id);
    StatusReport report = printed ? StatusReport{"Test print sent", false}
                                  : StatusReport{"Test print failed: " + printed.error().Message(), true};
    w.stage([&](Staged& s) { s.status = std::move(report); });
  });
}

void PrintersWork::Discover() {
  run("printers.discoverPrinters", [](PrintersWork& w) {
    auto found = w.service_.DiscoverPrinters(Context::Background());
    w.stage([&](Staged& s) {
      if (found) {
        s.discovered = std::move(*found);
      } else {
        s.discoverErr = "Discovery failed: " + found.error().Message();
      }
    });
  });
}

void PrintersWork::Delete(std::string printerID, std::string name) {
  run("printers.deletePrinter", [id = std::move(printerID), name = std::move(name)](PrintersWork& w) {
    auto deleted = w.repo_->Delete(Context::Background(), id);
    if (!deleted) {
      w.stage([&](Staged& s) { s.status = StatusReport{"Failed to delete: " + deleted.error().Message(), true}; });
      return;
    }
    w.stage([&](Staged& s) {
      s.status = StatusReport{"Deleted " + Quoted(name), false};
      s.closeDelete = true;
    });
    w.Reload();
  });
}

void PrintersWork::OpenEdit(print::Printer printer) {
  run("printers.startEdit", [printer = std::move(printer)](PrintersWork& w) {
    print::ReceiptConfigRead read = w.service_.ReceiptConfig(Context::Background(), printer.ID);
    w.stage([&](Staged& s) {
      // Err converts to true on success, like the other results here, so this branch is the
      // failure.
      if (!read.Err) {
        s.status = StatusReport{"Receipt settings: " + read.Err.error().Message(), true};
      } else {
        s.editOpening = EditOpening{printer, read.Config};
      }
    });
  });
}

void PrintersWork::Save(FormKind kind, print::Printer record, PrinterFormValues values) {
  run(kind == FormKind::kAdd ? "printers.saveNewPrinter" : "printers.saveEditPrinter",
      [kind, record = std::move(record), values = std::move(values)](PrintersWork& w) {
        SaveOutcome outcome = SavePrinter(Context::Background(), *w.repo_, w.bus_.get(), kind, record, values);
        // Copied out first, because the lambda below moves outcome away.
        const bool done = outcome.done;
        w.stage([&](Staged& s) { (kind == FormKind::kAdd ? s.addSaved : s.editSaved) = std::move(outcome); });
        if (done) w.Reload();
      });
}

}  // namespace qb::print_panels
