// The print attention's state: the receipt alerts the bus raises and clears,
// and the print-here and dismiss actions on the failovers, one at a time for
// each.
#include "internal/ui/panels/register/print_attention/print_attention.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "internal/events/topic.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/print/stations/failover/failover_manager.h"
#include "internal/modules/print/stations/topics.h"
#include "internal/modules/telemetry/safe_go.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMaxAlerts = 8;
// Older events are about sales long gone from the counter.
constexpr auto kAlertAge = 30min;

// The module's failover manager as the area's source.
class managerSource final : public failoverSource {
 public:
  explicit managerSource(std::shared_ptr<print::failover::FailoverManager> manager) : manager_(std::move(manager)) {}
  void Clear(std::string_view id) override { manager_->Clear(id); }
  Status Dismiss(std::string_view id) override { return manager_->Dismiss(id); }
  std::vector<print::FailoverItem> Items() override { return manager_->Items(); }
  Status PrintHere(std::string_view id) override { return manager_->PrintHere(id); }

 private:
  std::shared_ptr<print::failover::FailoverManager> manager_;
};

// Whether the event is one the cashier must hear of: not a failover's
// duplicate (the banner speaks for those), recent, and a failure, a job held
// or a retry after the first.
bool raisesAlert(bool failed, const print::ReceiptJobEvent& event, clock::SystemTime now) {
  if (event.IdempotencyKey.find("-failover") != std::string::npos) return false;
  if (event.CreatedAt != clock::SystemTime{} && now - event.CreatedAt > kAlertAge) return false;
  return failed || event.Attempts >= 2 || event.Status == "held";
}

}  // namespace

struct printAttention::Shared {
  // The host's window and clock, cleared when the area goes: a bus worker
  // may still run a handler it picked up before the unsubscribe.
  mutable std::mutex hostMu;
  toolkit::WindowHost* window = nullptr;
  clock::Clock* clock = nullptr;
  mutable std::mutex mu;
  std::vector<printAlert> alerts;      // newest first
  std::set<std::string, std::less<>> acting;  // failover ids with an action in flight

  void detach() {
    std::lock_guard lock(hostMu);
    window = nullptr;
    clock = nullptr;
  }
  void redraw() const {
    std::lock_guard lock(hostMu);
    if (window != nullptr) window->RequestRedraw();
  }
  std::optional<clock::SystemTime> now() const {
    std::lock_guard lock(hostMu);
    if (clock == nullptr) return std::nullopt;
    return clock->Now();
  }
  // In place for the same job, where a failure is never turned back into a
  // stuck alert; else in front.
  void add(printAlert alert) {
    {
      std::lock_guard lock(mu);
      auto same = std::find_if(alerts.begin(), alerts.end(), [&](const printAlert& a) { return a.jobID == alert.jobID; });
      if (same != alerts.end()) {
        if (!same->danger || alert.danger) *same = std::move(alert);
      } else {
        alerts.insert(alerts.begin(), std::move(alert));
        if (alerts.size() > kMaxAlerts) alerts.resize(kMaxAlerts);
      }
    }
    redraw();
  }
  void remove(std::string_view jobID) {
    std::lock_guard lock(mu);
    std::erase_if(alerts, [&](const printAlert& a) { return a.jobID == jobID; });
  }
  void onJob(bool failed, const print::ReceiptJobEvent& event) {
    const std::optional<clock::SystemTime> at = now();
    if (at && raisesAlert(failed, event, *at)) add(printAlertFor(failed, event));
  }
  void onPrinted(const print::ReceiptJobEvent& event) {
    remove(event.JobID);
    redraw();
  }
  // Takes the failover for one action; false while another runs.
  bool begin(const std::string& id) {
    std::lock_guard lock(mu);
    return acting.insert(id).second;
  }
  void end(std::string_view id) {
    {
      std::lock_guard lock(mu);
      if (auto found = acting.find(id); found != acting.end()) acting.erase(found);
    }
    redraw();
  }
};

printAttention::printAttention(screen_kit::RegisterHost host, logging::Logger logger, Resolve resolve,
                               std::shared_ptr<events::Bus> bus)
    : host_(host), logger_(std::move(logger)), resolve_(std::move(resolve)), shared_(std::make_shared<Shared>()) {
  shared_->window = host_.window;
  shared_->clock = host_.clock;
  if (!bus) return;
  // The handlers hold the shared part alone: they may run while the area goes.
  auto redraw = [shared = shared_](const qb::Context&, const auto&) {
    shared->redraw();
    return Ok();
  };
  auto jobEvent = [shared = shared_](bool failed) {
    return [shared, failed](const qb::Context&, const print::ReceiptJobEvent& event) {
      shared->onJob(failed, event);
      return Ok();
    };
  };
  unsubscribes_ = {
      events::Subscribe(*bus, print::kFailoverChanged, redraw),
      events::Subscribe(*bus, print::kStationBoardChanged, redraw),
      events::Subscribe(*bus, print::kReceiptJobFailed, jobEvent(true)),
      events::Subscribe(*bus, print::kReceiptJobRetrying, jobEvent(false)),
      events::Subscribe(*bus, print::kReceiptJobPrinted,
                        [shared = shared_](const qb::Context&, const print::ReceiptJobEvent& event) {
                          shared->onPrinted(event);
                          return Ok();
                        }),
  };
}

printAttention::~printAttention() {
  for (const events::UnsubscribeFunc& unsubscribe : unsubscribes_) unsubscribe();
  shared_->detach();
}

void printAttention::onJobEvent(bool failed, const print::ReceiptJobEvent& event) { shared_->onJob(failed, event); }

void printAttention::onJobPrinted(const print::ReceiptJobEvent& event) { shared_->onPrinted(event); }

void printAttention::dismissAlert(std::string_view jobID) { shared_->remove(jobID); }

std::vector<printAlert> printAttention::alertSnapshot() const {
  std::lock_guard lock(shared_->mu);
  return shared_->alerts;
}

void printAttention::act(const std::shared_ptr<failoverSource>& source, const std::string& id, bool printHere) {
  // A second tap while the first runs would find the item still pending and
  // print a second duplicate.
  if (!shared_->begin(id)) return;
  const char* what = printHere ? "failover print here" : "failover dismiss";
  auto work = [source, id, printHere, what, shared = shared_, logger = logger_] {
    Status done = Ok();
    if (printHere) {
      done = source->PrintHere(id);
    } else {
      const std::vector<print::FailoverItem> items = source->Items();
      const bool printed = std::any_of(items.begin(), items.end(), [&](const print::FailoverItem& item) {
        return item.ID == id && item.State == "printed";
      });
      if (printed) {
        source->Clear(id);
      } else {
        done = source->Dismiss(id);
      }
    }
    if (!done) logger.Warn(what, {{"failover_id", id}, {"error", done.error()}});
    shared->end(id);
  };
  Status started = telemetry::SafeGo(*host_.tasks, logger_, printHere ? "checkout.failoverPrintHere"
                                                                      : "checkout.failoverDismiss",
                                     std::move(work));
  if (!started) {
    logger_.Warn(what, {{"failover_id", id}, {"error", started.error()}});
    shared_->end(id);
  }
}

std::shared_ptr<failoverSource> failoverSourceOf(std::shared_ptr<print::failover::FailoverManager> manager) {
  if (!manager) return nullptr;
  return std::make_shared<managerSource>(std::move(manager));
}

std::unique_ptr<printAttention> newPrintAttention(const std::shared_ptr<checkout::Module>& module,
                                                  screen_kit::RegisterHost host, logging::Logger logger) {
  if (!module) return std::make_unique<printAttention>(host, std::move(logger), nullptr, nullptr);
  auto resolve = [module] { return failoverSourceOf(module->Failover()); };
  return std::make_unique<printAttention>(host, std::move(logger), std::move(resolve), module->Bus());
}

}  // namespace qb::register_panel
