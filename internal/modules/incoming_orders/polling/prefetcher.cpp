/*
 * Fills the list cache from the backend, one filter after another, in a loop that wakes on a
 * steady tick or on a trigger. Run and warm share lastRun_ under mu_: warm stamps it at its end,
 * and Run reads it to drop triggers that come too soon. A failed pass is not retried by itself but
 * waits for the next wake-up.
 */
#include "internal/modules/incoming_orders/polling/prefetcher.h"

#include <chrono>

#include "internal/modules/incoming_orders/service/bounded_pass.h"

namespace qb::incoming_orders {
namespace {

using namespace std::chrono_literals;

constexpr auto kWarmPeriod = 5min;
// Triggers closer than this to the last warm-up are served by it.
constexpr auto kTriggerGap = 3s;

}  // namespace

Prefetcher::Prefetcher(entryLister* service, Cache* cache, storeIDFunc storeID, logging::Logger logger,
                       std::vector<std::string> filters, std::int64_t pageSize, clock::Clock& clock)
    : service_(service),
      cache_(cache),
      storeID_(std::move(storeID)),
      logger_(std::move(logger)),
      filters_(std::move(filters)),
      pageSize_(pageSize),
      clock_(clock) {}

void Prefetcher::Run(const Context& ctx) {
  if (!ready()) return;
  warm(ctx);
  clock::SteadyTime next = clock_.SteadyNow() + kWarmPeriod;
  while (true) {
    Result<clock::Wakeup::Woke> woke = trigger_.WaitTick(ctx, clock_, next, kWarmPeriod);
    if (!woke) return;
    if (*woke == clock::Wakeup::Woke::kRequest) {
      std::unique_lock lock(mu_);
      // The zero time means that no warm-up has ended yet, so it must not be measured as a gap.
      const bool recent = lastRun_ != clock::SteadyTime{} && clock_.SteadyNow() - lastRun_ < kTriggerGap;
      lock.unlock();
      if (recent) continue;
    }
    warm(ctx);
  }
}

void Prefetcher::warm(const Context& ctx) {
  if (!ready()) return;
  {
    // Test and set share one lock, so two callers cannot both start; the network calls run without
    // it.
    std::lock_guard lock(mu_);
    if (inFlight_) return;
    inFlight_ = true;
  }
  // Every way out of the warm-up ends here.
  struct done {
    Prefetcher& self;
    ~done() {
      std::lock_guard lock(self.mu_);
      self.inFlight_ = false;
      self.lastRun_ = self.clock_.SteadyNow();
    }
  } const finished{*this};

  const boundedPass pass(ctx);
  Result<std::string> storeID = storeID_(pass.ctx());
  // The guard is already in place, so this exit too stamps lastRun_ and quiets triggers for 3
  // seconds.
  if (!storeID) return;
  for (const std::string& filter : filters_) {
    if (pass.ctx().Err()) return;
    Result<ListResponse> page = service_->ListIncomingOrders(pass.ctx(), *storeID, filter, "", 1, pageSize_);
    if (!page) {
      logger_.Debug("incoming orders prefetch failed", {{"status_filter", filter}, {"error", page.error().Message()}});
      return;
    }
    // A failed write costs just this filter, whereas a failed listing above ends the whole pass.
    if (Status saved = cache_->Save(pass.ctx(), *storeID, filter, page->Results, page->Count); !saved) {
      logger_.Warn("incoming orders cache write failed", {{"status_filter", filter}, {"error", saved.error().Message()}});
    }
  }
}

}  // namespace qb::incoming_orders
