/*
 * Loads the order list and single orders on background tasks and hands the results to the frames
 * that draw them. A list load takes a ticket under mu_ (generation, filter, page), runs without
 * the lock, and takes the lock again briefly to hand over rows or an error, which apply only while
 * the ticket is still the newest. Page 1 shows cached rows while the backend is asked. Detail
 * loads work alike through ds_, whose beginLoad gives the ticket that later accompanies each
 * result.
 */
#include <fmt/format.h>

#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/incoming_orders/polling/cache.h"
#include "internal/modules/incoming_orders/service/service.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/incoming/panel.h"

namespace qb::incoming {

// The limit runs from this call, so each request takes its own context just before it is sent and
// cancels it after the reply.
std::pair<Context, CancelFunc> Panel::callContext() const {
  return WithTimeout(Context::Background(), callLimit_);
}

Result<std::string> Panel::storeID() const {
  if (!service_) return Fail(incoming_orders::ErrConnectModuleNotSet);
  return module_->StoreID(Context::Background());
}

// The caller holds mu_. Each ticket raises runningLoads_ by one, and exactly one decrement must
// follow: in loadList's finish, or in startListLoad if the task never starts.
Panel::ListLoad Panel::beginListLoadLocked() {
  ++runningLoads_;
  listErr_.clear();
  return {.generation = ++listGeneration_,
          .filter = std::string(incoming_orders::statusFilters[static_cast<std::size_t>(activeFilter_)]),
          .page = page_};
}

void Panel::startListLoad(ListLoad load) {
  window_.RequestRedraw();
  // Capturing the shared pointer keeps the panel alive until the task has ended.
  auto started = telemetry::SafeGo(tasks_, logger_, "incoming.fetchOrders",
                                   [self = shared_from_this(), load] { self->loadList(load); });
  if (started) return;
  logger_.Warn("background task not started", {{"task", "incoming.fetchOrders"}, {"error", started.error()}});
  std::lock_guard lock(mu_);
  // No loadList will run to lower the count, and isLoading would stay true for good.
  --runningLoads_;
}

void Panel::fetchOrders() {
  ListLoad load;
  {
    // The lock must end before startListLoad, which takes mu_ itself when the task fails to start.
    std::lock_guard lock(mu_);
    load = beginListLoadLocked();
  }
  startListLoad(std::move(load));
}

Panel::listPage Panel::makePage(std::vector<incoming_orders::IncomingOrderEntry> entries) {
  auto texts = std::make_shared<std::vector<OrderCardTexts>>();
  texts->reserve(entries.size());
  // Built before entries is moved from below; texts[i] belongs to row i.
  for (const auto& entry : entries) texts->push_back(orderCardTexts(entry));
  return {std::make_shared<const std::vector<incoming_orders::IncomingOrderEntry>>(std::move(entries)),
          std::move(texts)};
}

void Panel::applyOrders(listPage page, std::int64_t total) {
  orders_ = std::move(page);
  total_ = total;
  // The buttons only grow here: after a page of 25, a page of 3 leaves 22 spare.
  const std::size_t rows = orders_.rows->size();
  while (orderBtns_.size() < rows) orderBtns_.emplace_back();
  while (threadBtns_.size() < rows) threadBtns_.emplace_back();
}

void Panel::loadList(const ListLoad& load) {
  // The newest load hands its outcome over; every load ends here.
  auto finish = [&](const std::function<void()>& applyNewest) {
    {
      std::lock_guard lock(mu_);
      if (newestLocked(load)) applyNewest();
      --runningLoads_;
    }
    window_.RequestRedraw();
  };
  Result<std::string> store = storeID();
  if (!store) {
    finish([&] { listErr_ = "Not paired to a store"; });
    return;
  }
  const std::shared_ptr<incoming_orders::Cache>& cache = module_->Cache();
  // Only page 1 is cached, so a later page skips both the read and the write.
  const bool cached = load.page == 1 && cache;
  if (cached) {
    auto read = cache->Load(Context::Background(), *store, load.filter);
    if (!read) {
      logger_.Debug("incoming orders cache read failed", {{"error", read.error()}});
    } else if (*read) {
      listPage page = makePage(std::move((*read)->Entries));
      {
        std::lock_guard lock(mu_);
        // The filter or page may have changed while the cache was read; an overtaken load must not
        // replace the newer rows.
        if (newestLocked(load)) {
          applyOrders(std::move(page), (*read)->Total);
          fromCache_ = true;
        }
      }
      window_.RequestRedraw();
    }
  }

  Result<incoming_orders::ListResponse> listed = [&] {
    auto [ctx, cancel] = callContext();
    auto reply = service_->ListIncomingOrders(ctx, *store, load.filter, "", load.page, kPageSize);
    cancel();
    return reply;
  }();
  if (!listed) {
    const std::string cause = listed.error().Message();
    finish([&] {
      fromCache_ = false;
      // With rows on screen, from the cache or an earlier load, a failure keeps them and marks
      // them stale; the error text is for an empty list.
      if (orders_.rows->empty()) {
        listErr_ = fmt::format("Failed to load: {}", cause);
        return;
      }
      listErr_.clear();
      stale_ = true;
    });
    return;
  }
  if (cached) {
    // A load that was overtaken still keeps its own filter's page current.
    if (auto saved = cache->Save(Context::Background(), *store, load.filter, listed->Results, listed->Count);
        !saved) {
      logger_.Debug("incoming orders cache write failed", {{"error", saved.error()}});
    }
  }
  // Moves the results, so it has to come after the cache write that reads them.
  listPage page = makePage(std::move(listed->Results));
  finish([&] {
    stale_ = false;
    fromCache_ = false;
    applyOrders(std::move(page), listed->Count);
  });
}

void Panel::fetchDetail(const std::string& entryID) {
  const DetailLoad load = ds_.beginLoad(entryID);
  window_.RequestRedraw();
  auto started = telemetry::SafeGo(tasks_, logger_, "incoming.fetchDetail",
                                   [self = shared_from_this(), load] { self->loadDetail(load); });
  if (started) return;
  logger_.Warn("background task not started", {{"task", "incoming.fetchDetail"}, {"error", started.error()}});
  // Without this the detail would wait for a task that never ran.
  ds_.failLoad(load, started.error().Message());
  window_.RequestRedraw();
}

void Panel::loadDetail(const DetailLoad& load) {
  Result<std::string> store = storeID();
  if (!store) {
    ds_.failLoad(load, "This terminal isn't paired to a store.");
    window_.RequestRedraw();
    return;
  }
  auto [detailCtx, cancelDetail] = callContext();
  Result<incoming_orders::IncomingOrderDetail> detail =
      service_->GetIncomingOrderDetail(detailCtx, *store, load.entryID);
  cancelDetail();
  if (!detail) {
    ds_.failLoad(load, detail.error().Message());
    logger_.Warn("incoming order detail load failed", {{"entry_id", load.entryID}, {"error", detail.error()}});
    window_.RequestRedraw();
    return;
  }
  // A reply that names no order (null, or without an ID) means it is gone:
  // there is nothing to show or act on.
  if (detail->Entry.ID.empty()) {
    ds_.finishLoad(load, nullptr);
    window_.RequestRedraw();
    return;
  }
  ds_.finishLoad(load, std::make_shared<const incoming_orders::IncomingOrderDetail>(std::move(*detail)));
  window_.RequestRedraw();

  // The order is already handed over. The timeline gets a fresh time limit, and its failure is
  // only logged, leaving the order shown.
  auto [timelineCtx, cancelTimeline] = callContext();
  Result<std::vector<incoming_orders::TimelineEvent>> timeline =
      service_->GetTimeline(timelineCtx, *store, load.entryID);
  cancelTimeline();
  if (!timeline) {
    logger_.Debug("incoming order timeline load failed", {{"entry_id", load.entryID}, {"error", timeline.error()}});
    return;
  }
  ds_.setTimeline(load, std::move(*timeline));
  window_.RequestRedraw();
}

bool Panel::isLoading() const {
  std::lock_guard lock(mu_);
  // A count rather than a flag, because loads overlap: with two running, the first to end leaves
  // 1.
  return runningLoads_ > 0;
}

ListStatus Panel::listStatus() const {
  std::lock_guard lock(mu_);
  return {.loading = runningLoads_ > 0, .fromCache = fromCache_, .stale = stale_};
}

int Panel::orderCount() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(orders_.rows->size());
}

}  // namespace qb::incoming
