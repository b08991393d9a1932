/*
 * Drives the orders screen: it fetches pages and single orders, handles clicks, reprints receipts
 * and opens voids. Slow work runs in background tasks that leave their outcome in the shared
 * handoff_ under voidMu and ask for a redraw. The next Layout moves it into the panel's own
 * fields, which the tasks do not touch. Fetches carry the page and filter, or the order id and a
 * generation, so that an answer to an older request is dropped. Layout takes staged results before
 * it reads clicks, and reads clicks before it draws.
 */
#include "internal/ui/panels/orders/orders_panel.h"

#include <utility>

#include "internal/base/context.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/orders/order_service.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/orders/order_texts.h"
#include "internal/ui/panels/sale_texts/reprint_status.h"
#include "internal/ui/panels/screen_kit/lookup_request.h"

namespace qb::orders_panel {
namespace {

constexpr std::string_view kReprintUnavailable = "Reprint unavailable: receipt service not ready";

// The order service exists once the checkout engine has started.
Result<checkout::OrderDetail> getOrder(const checkout::Module& module, const std::string& orderID) {
  // The local pointer keeps the service alive for the whole call, and asking the module each time
  // picks up a service that started after the panel was made.
  const std::shared_ptr<checkout::OrderService> service = module.Orders();
  if (!service) return Fail("orders are not ready yet");
  return service->GetOrder(Context::Background(), orderID);
}

}  // namespace

OrdersPanel::OrdersPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                         logging::Logger logger)
    : module_(std::move(module)), window_(*host.window), tasks_(*host.tasks), logger_(std::move(logger)) {
  listScroll_.SetAxis(toolkit::Axis::kVertical);
  detailScroll_.SetAxis(toolkit::Axis::kVertical);
  // Uses logger_ because the logger parameter has already been moved from. module_ must be set by
  // now, as initVoids copies it into a callback.
  initVoids({.window = host.window, .tasks = host.tasks, .clock = host.clock, .logger = logger_, .limits = {}});
}

void OrdersPanel::initVoids(const register_panel::VoidHost& host) {
  voidDialog_ = register_panel::newVoidDialog(host);
  // Only this order's voids of sales, by backend id or by number.
  auto thisOrder = [this](const checkout::VoidRecord& record) {
    if (record.Kind != checkout::kVoidKindOrder) return false;
    // The checks for empty keep a record without an id or number from matching while the panel has
    // none either. One matching key is enough.
    return (!voidOrderID_.empty() && voidOrderID_ == record.OrderID) ||
           (!voidOrderNumber_.empty() && voidOrderNumber_ == record.OrderNumber);
  };
  voidCards_ = register_panel::newVoidAttention(
      host, [module = module_] { return module->Voids(); }, thisOrder);
}

void OrdersPanel::redraw() const { window_.RequestRedraw(); }

std::string OrdersPanel::storeCurrency() const { return screen_kit::StoreCurrency(module_->Auth()); }

// Only marks the list as stale and goes back to the first page, keeping the filter. The next
// Layout that finds no list fetch running starts the new one.
void OrdersPanel::Refresh() {
  page_ = 1;
  loaded_ = false;
}

void OrdersPanel::OpenOrder(const std::string& orderID) {
  if (orderID.empty()) return;
  fetchOrderDetail(orderID);
}

toolkit::Dimensions OrdersPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  if (!loaded_ && !loading_) {
    // Set before the fetch and not after its success, so a failed fetch is not started again on
    // each frame; the Refresh button or a call to Refresh tries again.
    loaded_ = true;
    fetchOrders();
  }
  takeStaged();
  installRefreshedDetail();
  // Raises the minimum size to the maximum so that the view fills the space it is given.
  ctx.constraints.min = ctx.constraints.max;
  if (voidDialog_->IsOpen()) {
    // The dialog reads its own input; the view under it takes none.
    return toolkit::Stack{}.Layout(ctx, {toolkit::Stacked([&](toolkit::Context& c) { return layoutView(c, theme); }),
                                         toolkit::Expanded([&](toolkit::Context& o) {
                                           return voidDialog_->Layout(o, theme);
                                         })});
  }
  // Reached only with the dialog closed. Clicks are read before drawing, so the view below already
  // shows their effect.
  handleEvents(ctx);
  return layoutView(ctx, theme);
}

toolkit::Dimensions OrdersPanel::layoutView(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return showDetail_ ? layoutDetail(ctx, theme) : layoutList(ctx, theme);
}

// Draws the detail from the current fields alone: no fetch is started, nothing staged is taken and
// no click is read.
toolkit::Dimensions OrdersPanel::LayoutDetailForPreview(toolkit::Context& ctx, const toolkit::Theme& theme) {
  return layoutDetail(ctx, theme);
}

void OrdersPanel::takeStaged() {
  std::optional<ListOutcome> list;
  std::optional<DetailOutcome> detail;
  std::optional<ReprintLine> reprint;
  int listsFinished = 0;
  int detailsFinished = 0;
  {
    // Everything staged is swapped out in one short hold of the lock and applied after it is
    // released, so background tasks do not wait while the page is installed.
    std::lock_guard lock(handoff_->voidMu);
    list = std::exchange(handoff_->pendingList, std::nullopt);
    detail = std::exchange(handoff_->pendingDetail, std::nullopt);
    reprint = std::exchange(handoff_->pendingReprint, std::nullopt);
    listsFinished = std::exchange(handoff_->listsFinished, 0);
    detailsFinished = std::exchange(handoff_->detailsFinished, 0);
  }
  // Loading ends only when all started fetches have finished. With two running, the first to
  // finish brings the count from 2 to 1 and the indicator stays; the second brings it to 0.
  listsRunning_ -= listsFinished;
  if (listsRunning_ <= 0) loading_ = false;
  // Checked again although the task compared it with wantedList: Refresh sets page_ back to 1
  // without changing wantedList, so an answer for page 3 can be staged and still be out of date
  // here.
  if (list && list->page == page_ && list->filter == activeFilter_) {
    if (!list->err.empty()) {
      listErr_ = std::move(list->err);
      // Rows, badges and buttons are emptied together to keep their indexes in step. totalCount_
      // keeps its last value, so the pager still knows how far it can go.
      orders_.clear();
      rowBadges_.clear();
      orderBtns_.Reset(0);
    } else {
      installPage(std::move(list->orders), list->totalCount);
    }
  }
  detailsRunning_ -= detailsFinished;
  if (detailsRunning_ <= 0) detailLoading_ = false;
  // The generation tells apart two requests for one order. If an order is opened, left and opened
  // again, the first answer has the right id but an older generation and is dropped.
  if (detail && showDetail_ && detail->orderID == detailID_ && detail->generation == detailGeneration_) {
    if (!detail->err.empty()) {
      detailErr_ = std::move(detail->err);
    } else {
      detail_ = std::move(detail->order);
    }
  }
  if (reprint) {
    reprintMsg_ = std::move(reprint->msg);
    reprintIsErr_ = reprint->isErr;
  }
}

// Replaces the orders, buttons and badges as one set, since they are matched by index. Badge texts
// and colours are worked out once per page here and not on each frame.
void OrdersPanel::installPage(std::vector<checkout::OrderSummary> orders, std::int64_t totalCount) {
  orders_ = std::move(orders);
  orderBtns_.Reset(orders_.size());
  rowBadges_.clear();
  for (const checkout::OrderSummary& order : orders_) {
    const StatusColors colors = statusColors(order.Status);
    rowBadges_.push_back({.label = statusLabel(order.Status), .fill = colors.fill, .text = colors.text});
  }
  totalCount_ = totalCount;
}

void OrdersPanel::installRefreshedDetail() {
  std::optional<checkout::OrderDetail> fresh;
  std::string freshFor;
  {
    std::lock_guard lock(handoff_->voidMu);
    fresh = std::exchange(handoff_->voidRefreshed, std::nullopt);
    freshFor = std::exchange(handoff_->voidRefreshOrder, "");
  }
  // The slot has been emptied either way, so an order refreshed after staff moved to another one
  // is discarded and cannot turn up later.
  if (fresh && showDetail_ && detail_ && detail_->ID == freshFor) detail_ = std::move(fresh);
}

void OrdersPanel::handleEvents(const toolkit::Context& ctx) {
  for (std::size_t i = 0; i < filterBtns_.size(); ++i) {
    if (!filterBtns_[i].Clicked(ctx)) continue;
    activeFilter_ = std::string(kOrderFilters[i].status);
    // A new filter starts at its first page, as the old page number may lie past the end of the
    // shorter list.
    page_ = 1;
    fetchOrders();
  }
  for (std::size_t i = 0; i < orders_.size(); ++i) {
    toolkit::Clickable* row = orderBtns_.At(static_cast<int>(i));
    // The id is copied: a row click may be followed by a new page in this frame.
    if (row != nullptr && row->Clicked(ctx)) fetchOrderDetail(std::string(orders_[i].ID));
  }
  if (prevBtn_.Clicked(ctx) && page_ > 1) {
    --page_;
    fetchOrders();
  }
  // There is a next page only if orders remain past the current one. With 40 orders and a page
  // size of 20, page 1 gives 20 < 40 and moves on, while page 2 gives 40 < 40 and stays. The cast
  // makes the product 64 bits wide.
  if (nextBtn_.Clicked(ctx) && static_cast<std::int64_t>(page_) * kPageSize < totalCount_) {
    ++page_;
    fetchOrders();
  }
  if (refreshBtn_.Clicked(ctx)) fetchOrders();
  // The id must be passed as a copy: fetchOrderDetail resets detail_ before it stores the id, and
  // a reference into detail_ would then be dangling.
  if (detailRefreshBtn_.Clicked(ctx) && detail_ && !detailLoading_) fetchOrderDetail(std::string(detail_->ID));
  if (detailRetryBtn_.Clicked(ctx) && !detailID_.empty() && !detailLoading_) fetchOrderDetail(std::string(detailID_));
  if (voidBtn_.Clicked(ctx) && canVoid(detail_)) startVoid(*detail_);
  // Going back empties detail_, so the reprint checks after it must test detail_ before they
  // dereference it.
  if (backBtn_.Clicked(ctx)) backToList();
  if (reprintBtn_.Clicked(ctx) && detail_) reprintReceipt(*detail_);
  if (reprintStationBtn_.Clicked(ctx) && detail_) reprintStationTickets(*detail_);
}

void OrdersPanel::backToList() {
  showDetail_ = false;
  detail_.reset();
  detailID_.clear();
  detailErr_.clear();
  reprintMsg_.clear();
  reprintIsErr_ = false;
  {
    std::lock_guard lock(handoff_->voidMu);
    // With nothing wanted, a detail fetch still running finds no match and stages no order, though
    // it still counts as finished.
    handoff_->wantedDetail = {};
  }
  redraw();
}

// Starts the work as a background task. If it cannot be started, refused runs before this returns,
// which is why callers may capture locals by reference in refused but must capture by value in
// work.
void OrdersPanel::inBackground(std::string name, std::function<void()> work,
                               const std::function<void(std::string)>& refused) {
  if (Status started = telemetry::SafeGo(tasks_, logger_, std::move(name), std::move(work)); !started) {
    refused(started.error().Message());
  }
}

void OrdersPanel::fetchOrders() {
  loading_ = true;
  listErr_.clear();
  // Matched by the one stage call each fetch makes, from the task or from the refusal. A path that
  // skipped stage would leave the loading row up for good.
  ++listsRunning_;
  redraw();
  // Copied so that the task keeps the page and filter it was asked for while the panel's own
  // values change.
  const int page = page_;
  const std::string filter = activeFilter_;
  {
    // Released before inBackground is called, because a refused task runs stage on this thread and
    // stage takes the same lock.
    std::lock_guard lock(handoff_->voidMu);
    handoff_->wantedList = {page, filter};
  }
  auto stage = [handoff = handoff_, &window = window_](ListOutcome outcome) {
    {
      std::lock_guard lock(handoff->voidMu);
      // Counted before the comparison, so an outdated fetch still lowers the running count.
      ++handoff->listsFinished;
      // If page 1 is asked for and then page 2, a late answer for page 1 does not match and cannot
      // replace page 2. Two fetches for the same page and filter both match, and the later to
      // finish wins.
      if (handoff->wantedList == std::pair{outcome.page, outcome.filter}) handoff->pendingList = std::move(outcome);
    }
    window.RequestRedraw();
  };
  auto list = [module = module_, page, filter, stage] {
    ListOutcome outcome{.page = page, .filter = filter};
    // A missing service becomes an ordinary error text, so the outcome is staged and the loading
    // state ends in this case as well.
    const std::shared_ptr<checkout::OrderService> service = module->Orders();
    auto listed = service ? service->ListOrders(Context::Background(), page, filter)
                          : Fail("orders are not ready yet");
    if (listed) {
      outcome.orders = std::move(listed->first);
      outcome.totalCount = listed->second;
    } else {
      outcome.err = listed.error().Message();
    }
    stage(std::move(outcome));
  };
  inBackground("checkout.listOrders", std::move(list),
               [&](std::string err) { stage({.page = page, .filter = filter, .err = std::move(err)}); });
}

// Switches to the detail view at once and empties it, so the former order is not shown under the
// new id while the answer is on its way. orderID must not refer into detail_.
void OrdersPanel::fetchOrderDetail(const std::string& orderID) {
  showDetail_ = true;
  detailLoading_ = true;
  detailErr_.clear();
  detail_.reset();
  detailID_ = orderID;
  const std::uint64_t generation = ++detailGeneration_;
  ++detailsRunning_;
  redraw();
  {
    std::lock_guard lock(handoff_->voidMu);
    handoff_->wantedDetail = {orderID, generation};
  }
  auto stage = [handoff = handoff_, &window = window_](DetailOutcome outcome) {
    {
      std::lock_guard lock(handoff->voidMu);
      ++handoff->detailsFinished;
      if (handoff->wantedDetail == std::pair{outcome.orderID, outcome.generation}) {
        handoff->pendingDetail = std::move(outcome);
      }
    }
    window.RequestRedraw();
  };
  auto get = [module = module_, orderID, generation, stage] {
    DetailOutcome outcome{.orderID = orderID, .generation = generation};
    Result<checkout::OrderDetail> got = getOrder(*module, orderID);
    if (got) {
      outcome.order = std::move(*got);
    } else {
      outcome.err = got.error().Message();
    }
    stage(std::move(outcome));
  };
  inBackground("checkout.getOrder", std::move(get), [&](std::string err) {
    stage({.orderID = orderID, .generation = generation, .order = std::nullopt, .err = std::move(err)});
  });
}

// Makes the callback that both reprints use to report. There is one slot, so if two messages
// arrive before the next frame, only the later is shown.
OrdersPanel::ReprintStage OrdersPanel::reprintStage() const {
  return [handoff = handoff_, &window = window_](std::string msg, bool isErr) {
    {
      std::lock_guard lock(handoff->voidMu);
      handoff->pendingReprint = ReprintLine{.msg = std::move(msg), .isErr = isErr};
    }
    window.RequestRedraw();
  };
}

void OrdersPanel::reprintReceipt(const checkout::OrderDetail& order) {
  logger_.Info("reprint receipt requested", {{"order_id", order.ID}});
  const ReprintStage stage = reprintStage();
  // The order is captured by value because detail_ may be reset or replaced while the task is
  // still printing.
  auto print = [module = module_, logger = logger_, order, stage] {
    const std::shared_ptr<checkout::ReceiptService> receipts = module->Receipt();
    if (!receipts) {
      logger.Warn("receipt service not available for order reprint");
      return stage(std::string(kReprintUnavailable), true);
    }
    if (Status printed = receipts->PrintOrderDetailReceipt(Context::Background(), order); !printed) {
      logger.Error("failed to reprint order receipt",
                   {{"error", printed.error().Message()}, {"order_id", order.ID}});
      return stage("Reprint failed: " + printed.error().Message(), true);
    }
    logger.Info("order receipt reprint submitted", {{"order_number", order.OrderNumber}});
    stage("Customer receipt queued", false);
  };
  inBackground("checkout.reprintOrderReceipt", std::move(print),
               [&](const std::string& err) { stage("Reprint failed: " + err, true); });
}

void OrdersPanel::reprintStationTickets(const checkout::OrderDetail& order) {
  logger_.Info("reprint station tickets requested", {{"order_id", order.ID}});
  const ReprintStage stage = reprintStage();
  auto print = [module = module_, logger = logger_, order, stage] {
    const std::shared_ptr<checkout::ReceiptService> receipts = module->Receipt();
    if (!receipts) {
      logger.Warn("receipt service not available for station reprint");
      return stage(std::string(kReprintUnavailable), true);
    }
    Result<checkout::StationFanOutResult> fanned = receipts->PrintOrderDetailStationTickets(Context::Background(), order);
    if (!fanned) {
      logger.Error("failed to reprint station tickets",
                   {{"error", fanned.error().Message()}, {"order_id", order.ID}});
      return stage("Reprint failed: " + fanned.error().Message(), true);
    }
    sale_texts::StationReprintMessage line = sale_texts::formatStationReprintMessage(*fanned);
    logger.Info("station tickets reprint submitted", {{"order_number", order.OrderNumber},
                                                      {"submitted", fanned->Submitted},
                                                      {"skipped", fanned->Skipped}});
    // The formatter decides whether the line is an error, so a call that returned a result can
    // still be shown as one.
    stage(std::move(line.text), line.isError);
  };
  inBackground("checkout.reprintStationTickets", std::move(print),
               [&](const std::string& err) { stage("Reprint failed: " + err, true); });
}

// Checks the order itself first and asks the void manager last. Without an order or a manager the
// answer is no, which is what allows the click handler to dereference detail_ after this.
bool OrdersPanel::canVoid(const std::optional<checkout::OrderDetail>& order) const {
  if (!order || order->IsMarketplace() || unvoidableStatus(order->Status)) return false;
  const std::shared_ptr<checkout::VoidManager> voids = module_->Voids();
  return voids && voids->CanVoid(order->ID, order->OrderNumber, order->ClientRequestID.value_or(""));
}

void OrdersPanel::startVoid(const checkout::OrderDetail& order) {
  // Keeps its own copy of the order, as the dialog may call the loader after the panel has moved
  // on to another one.
  auto loader = [module = module_, copy = order](const Context&) -> Result<checkout::VoidTarget> {
    return module->VoidTargetForOrder(copy);
  };
  // On the dialog's task: a completed void brings the order back fresh.
  auto done = [module = module_, handoff = handoff_, &window = window_,
               orderID = order.ID](const checkout::VoidRecord& record) {
    // Only a completed void fetches the order again; any other status just redraws.
    if (record.Status == "completed") refreshAfterVoid(*module, *handoff, orderID);
    window.RequestRedraw();
  };
  register_panel::openOrderVoidDialog(voidDialog_, module_, order.OrderNumber, std::move(loader), std::move(done));
}

void OrdersPanel::refreshAfterVoid(const checkout::Module& module, Handoff& handoff, const std::string& orderID) {
  // Fetched before the lock is taken, since Layout takes the same lock on each frame and would
  // otherwise stall for the length of the request.
  Result<checkout::OrderDetail> fresh = getOrder(module, orderID);
  // The shown order stays as it was until staff refresh it.
  if (!fresh || fresh->ID.empty()) return;
  std::lock_guard lock(handoff.voidMu);
  // The order and the id it was fetched for are set under one lock, so installRefreshedDetail
  // cannot see one without the other.
  handoff.voidRefreshed = std::move(*fresh);
  handoff.voidRefreshOrder = orderID;
}

std::shared_ptr<OrdersPanel> NewOrdersPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                                            logging::Logger logger) {
  return std::make_shared<OrdersPanel>(std::move(module), host, std::move(logger));
}

}  // namespace qb::orders_panel
