/*
 * Builds the order screen, ties it to the bus and turns each frame's clicks into loads, view
 * changes and order actions. NewPanel constructs the panel first and subscribes it afterwards;
 * Cleanup undoes the subscriptions. Layout starts a list load if one is due, gives the frame to
 * the pass screen while that is open, and otherwise handles clicks and draws one view. Bus
 * handlers share state with the frames through `mu_`, `kitchenMu_`, the detail store and the
 * atomic leave flag. List loads here are begun under `mu_` and started after it is released.
 */
#include "internal/ui/panels/incoming/panel.h"

#include <utility>

#include "internal/clock/real_clock.h"
#include "internal/events/topic.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/auth/permissions/permission_checker.h"
#include "internal/modules/connect/module.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/incoming_orders/kitchen/kitchen_send.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/module.h"
#include "internal/modules/incoming_orders/service/service.h"

namespace qb::incoming {

namespace {

// Null when the module has no cloud link or the link has no API client; the panel is then built
// without a service.
std::shared_ptr<incoming_orders::Service> OwnService(const incoming_orders::Module& module,
                                                     const logging::Logger& logger) {
  const std::shared_ptr<connect::Module>& link = module.ConnectModule();
  if (!link || !link->APIClient()) return nullptr;
  return std::make_shared<incoming_orders::Service>(link->APIClient(), logger);
}

}  // namespace

// Members initialize in the order the header declares them, which this list relies on: `service_`
// reads parts.logger before `logger_` moves it away, `clock_` may refer to `ownClock_`, and
// `scheduled_` takes copies and addresses of members set before it. The window and tasks pointers
// must not be null.
Panel::Panel(PanelParts parts)
    : module_(std::move(parts.module)),
      service_(module_ ? OwnService(*module_, parts.logger) : nullptr),
      window_(*parts.window),
      tasks_(*parts.tasks),
      ownClock_(parts.clock ? nullptr : std::make_unique<clock::RealClock>()),
      clock_(parts.clock ? *parts.clock : *ownClock_),
      logger_(std::move(parts.logger)),
      callLimit_(parts.callLimit),
      authModule_(std::move(parts.authModule)),
      spooler_(std::move(parts.spooler)),
      scheduled_({.service = service_,
                  .authModule = authModule_,
                  .cache = module_ ? module_->Cache() : nullptr,
                  .window = &window_,
                  .tasks = &tasks_,
                  .logger = logger_,
                  .callLimit = parts.scheduledCallLimit}) {
  listScroll_.SetAxis(toolkit::Axis::kVertical);
  detailScroll_.SetAxis(toolkit::Axis::kVertical);
  rejectCustom_.SetSingleLine(true);
  rejectCustom_.SetSubmitOnEnter(true);
}

std::shared_ptr<Panel> NewPanel(PanelParts parts) {
  // Copied out first, because `parts` is moved into the panel on the next line.
  std::shared_ptr<events::Bus> bus = parts.bus;
  auto panel = std::make_shared<Panel>(std::move(parts));
  // A strong pointer here would make the panel own itself through its own member and never be
  // destroyed.
  panel->ShowFees = [weak = std::weak_ptr(panel)] {
    const auto self = weak.lock();
    return self && self->hasFinanceAccess();
  };
  // Needs the finished shared_ptr: weak_from_this gives an empty pointer inside the constructor,
  // and the handlers would then do nothing.
  if (bus) panel->subscribe(*bus);
  return panel;
}

void Panel::subscribe(events::Bus& bus) {
  const std::weak_ptr<Panel> weak = weak_from_this();
  // The handlers run on bus workers: they only read the load flags, set
  // the leave request and start tasks.
  auto reload = [weak](const qb::Context&, const auto&) {
    if (auto self = weak.lock()) self->onOrderEvent();
    return Ok();
  };
  std::lock_guard lock(unsubsMu_);
  unsubs_ = {
      events::Subscribe(bus, incoming_orders::kNewOrders, reload),
      events::Subscribe(bus, incoming_orders::kOrderReceived, reload),
      events::Subscribe(bus, incoming_orders::kOrderActedOn, reload),
      events::Subscribe(bus, incoming_orders::kOrderProgress, reload),
      events::Subscribe(bus, incoming_orders::kOrderExpired, reload),
      events::Subscribe(bus, connect::kJobUpdate,
                        [weak](const qb::Context&, const print::CloudJob& job) {
                          if (auto self = weak.lock()) self->onKitchenJobUpdate(job);
                          return Ok();
                        }),
      events::Subscribe(bus, incoming_orders::kOpenEntryRequested,
                        [weak](const qb::Context&, const incoming_orders::OpenEntryPayload& payload) {
                          auto self = weak.lock();
                          if (self && !payload.EntryID.empty()) self->onOpenEntryRequested(payload.EntryID);
                          return Ok();
                        }),
  };
}

void Panel::Cleanup() {
  std::vector<events::UnsubscribeFunc> unsubs;
  {
    std::lock_guard lock(unsubsMu_);
    // Taking the list out under the lock lets the unsubscribe calls run without it, and a second
    // Cleanup finds nothing left to end.
    unsubs = std::exchange(unsubs_, {});
  }
  for (auto& unsubscribe : unsubs) unsubscribe();
}

void Panel::onOrderEvent() {
  ListLoad load;
  {
    std::lock_guard lock(mu_);
    // Before the first showing, and while a load runs, nothing is queued.
    if (!loaded_ || runningLoads_ > 0) return;
    // Counted as running under the same lock as the check, so of two events arriving together only
    // one starts a load.
    load = beginListLoadLocked();
  }
  startListLoad(std::move(load));
}

void Panel::onOpenEntryRequested(const std::string& entryID) {
  {
    std::lock_guard lock(mu_);
    // Layout draws the reject dialog ahead of the detail, so it has to close for the entry to
    // show.
    showRejectDialog_ = false;
  }
  // Only a request, since `scheduled_` belongs to the frame thread; handleScheduledEntry carries
  // it out.
  leaveScheduled_.store(true);
  fetchDetail(entryID);
}

void Panel::onKitchenJobUpdate(const print::CloudJob& job) {
  std::shared_ptr<incoming_orders::KitchenSend> send;
  {
    std::lock_guard lock(kitchenMu_);
    // The copy keeps this send alive through the calls below even if another one replaces it
    // meanwhile.
    send = kitchenSend_;
  }
  if (!send || !send->Apply(job)) return;
  // Staff with another order open see nothing; the tickets still follow.
  if (ds_.snapshot().entryID != send->EntryID()) return;
  auto [text, bad] = send->Summary();
  ds_.setActionResult(std::move(text), bad);
  window_.RequestRedraw();
}

void Panel::Refresh() {
  std::lock_guard lock(mu_);
  page_ = 1;
  // Layout starts the load once no other is running; until then onOrderEvent ignores events.
  loaded_ = false;
}

// Without an auth module or its permissions the answer is no, so the fees stay hidden.
bool Panel::hasFinanceAccess() const {
  if (!authModule_) return false;
  const std::shared_ptr<auth::PermissionChecker> permissions = authModule_->Permissions();
  return permissions && permissions->HasDomain("finance");
}

std::optional<connect::ReceiptProfile> Panel::receiptProfile() const {
  if (!module_ || !module_->ConnectModule()) return std::nullopt;
  const std::shared_ptr<connect::StationSync> stations = module_->ConnectModule()->StationSync();
  if (!stations) return std::nullopt;
  return stations->ReceiptProfile();
}

toolkit::Dimensions Panel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  std::optional<ListLoad> first;
  {
    std::lock_guard lock(mu_);
    if (!loaded_ && runningLoads_ == 0) {
      // Set when the load begins, not when it succeeds, so a failed load is not started again by
      // every following frame.
      loaded_ = true;
      first = beginListLoadLocked();
    }
  }
  if (first) startListLoad(std::move(*first));

  // One snapshot serves the whole frame: clicks are judged and views drawn against the same state,
  // and a change made by a handler below shows at the next frame.
  const detailState snapshot = ds_.snapshot();
  // The pass screen comes before the rest of the screen's controls.
  if (handleScheduledEntry(ctx, snapshot)) {
    const toolkit::Dimensions drawn = scheduled_.layoutScheduled(ctx, theme);
    // A leave request that waited for the request's result goes at the next frame.
    if (!scheduled_.busy && leaveScheduled_.load()) window_.RequestRedraw();
    return drawn;
  }
  handleEvents(ctx, snapshot);

  bool rejecting = false;
  {
    std::lock_guard lock(mu_);
    rejecting = showRejectDialog_;
  }
  // The views by precedence.
  if (rejecting) return layoutRejectDialog(ctx, theme);
  if (handoff_.active) return layoutThreadHandoff(ctx, theme);
  if (snapshot.open) return layoutDetail(ctx, theme, snapshot);
  return layoutList(ctx, theme, snapshot);
}

bool Panel::handleScheduledEntry(const toolkit::Context& ctx, const detailState& snapshot) {
  // A leave request waits while the pass screen's request runs.
  if (!scheduled_.busy && leaveScheduled_.exchange(false)) scheduled_.open = false;
  if (scheduledBtn_.Clicked(ctx)) {
    // Read before openScheduled, so the context is dropped only if no request was running at the
    // click.
    const bool wasBusy = scheduled_.busy;
    scheduled_.openScheduled();
    if (!wasBusy) scheduled_.context.reset();
  }
  if (verifyCollectionBtn_.Clicked(ctx) && snapshot.detail) scheduled_.openScheduledFor(*snapshot.detail);
  return scheduled_.open;
}

void Panel::handleEvents(const toolkit::Context& ctx, const detailState& snapshot) {
  handleListEvents(ctx);
  if (handoffCloseBtn_.Clicked(ctx)) {
    closeThreadHandoff();
    window_.RequestRedraw();
  }
  if (detailRefreshBtn_.Clicked(ctx) && snapshot.detail && !snapshot.loading) fetchDetail(snapshot.detail->Entry.ID);
  // Retry needs just the entry's ID, so it works where a load brought no detail; refresh above
  // needs a loaded one.
  if (detailRetryBtn_.Clicked(ctx) && !snapshot.entryID.empty() && !snapshot.loading) fetchDetail(snapshot.entryID);
  if (backBtn_.Clicked(ctx)) {
    ds_.close();
    window_.RequestRedraw();
  }
  if (linkedOrderBtn_.Clicked(ctx) && snapshot.detail && module_) {
    module_->OpenOrderInOstrel(linkedOrderID(*snapshot.detail));
  }
  handleActionEvents(ctx, snapshot);
  handleRejectEvents(ctx);
}

// Collects the clicks under `mu_` and acts on them after releasing it, because loading and opening
// views must not run inside this lock.
void Panel::handleListEvents(const toolkit::Context& ctx) {
  std::vector<std::string> opened;
  std::optional<incoming_orders::IncomingOrderEntry> chat;
  std::optional<ListLoad> load;
  bool reload = false;
  {
    std::lock_guard lock(mu_);
    for (int i = 0; i < static_cast<int>(filterBtns_.size()); ++i) {
      if (!filterBtns_[static_cast<std::size_t>(i)].Clicked(ctx)) continue;
      activeFilter_ = i;
      page_ = 1;
      reload = true;
    }
    // Cards and badges act on the rows that were drawn, whatever was loaded since.
    for (std::size_t i = 0; i < orderBtns_.size(); ++i) {
      if (!orderBtns_[i].Clicked(ctx)) continue;
      // There can be more buttons than drawn rows, as they never shrink; an index without a row
      // opens nothing.
      if (auto row = threadRows_.At(static_cast<int>(i))) opened.push_back(row->ID);
    }
    for (std::size_t j = 0; j < threadBtns_.size(); ++j) {
      if (!threadBtns_[j].Clicked(ctx)) continue;
      if (auto row = threadRows_.At(static_cast<int>(j)); row && row->HasUnread()) chat = std::move(row);
    }
    if (prevBtn_.Clicked(ctx) && page_ > 1) {
      --page_;
      reload = true;
    }
    // Another page exists only if the pages so far hold fewer than the total: with 60 orders, page
    // 2 goes on (50 < 60) and page 3 stops (75); with exactly 50, page 2 is the last.
    if (nextBtn_.Clicked(ctx) && page_ * kPageSize < total_) {
      ++page_;
      reload = true;
    }
    // Read on its own line because `||` would skip this button in a frame where retry was clicked.
    const bool refresh = refreshBtn_.Clicked(ctx);
    if (listRetryBtn_.Clicked(ctx) || refresh) reload = true;
    // Several clicks in one frame make a single load, begun after the filter and page have
    // settled.
    if (reload) load = beginListLoadLocked();
  }
  if (load) startListLoad(std::move(*load));
  // If two cards were clicked in one frame, the later one stays open, as only the newest detail
  // load applies.
  for (const std::string& id : opened) fetchDetail(id);
  if (chat) {
    openThreadHandoff(chat->Reference, chat->Thread);
    window_.RequestRedraw();
  }
}

}  // namespace qb::incoming
