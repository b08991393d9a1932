/*
 * Loads the queue of captured sales in the background, picks between list and detail on each
 * frame, and acts on the clicks of both. Layout first takes over finished results, starts a reload
 * if one is due, then handles input and draws. Background tasks hand over through staged_ and
 * stagedExport_ under mu_ and ask for a redraw; takeStaged moves those into the fields that
 * drawing reads without the lock. The tasks hold the panel weakly, so it has to be owned by a
 * shared_ptr.
 */
#include "internal/ui/panels/offline_orders/offline_orders_panel.h"

#include <chrono>
#include <utility>

#include "internal/base/context.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/platform/desktop.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::offline_orders_panel {
namespace {

using namespace std::chrono_literals;
using offline_orders::OfflineOrder;

// Layout asks for a reload once more than this has passed since lastLoad_, so the check is made
// only when a frame is drawn.
constexpr clock::Duration kReloadAfter = 1500ms;
// Limits the rows asked for; the totals come from separate fields of the same read, not from
// counting these rows.
constexpr std::int64_t kListed = 100;

// The signed-in store's currency; empty without one.
std::string storeCurrency(const checkout::Module& module) {
  const std::shared_ptr<auth::Module>& auth = module.Auth();
  if (!auth) return "";
  const std::optional<auth::StoreInfo> store = auth->State()->Store();
  return store ? store->Currency : "";
}

// The queue as the screen shows it, the list and its figures from one read.
Result<OfflineView> readView(offline_orders::Repo& repo) {
  Result<offline_orders::QueueOverview> read = repo.ReadOverview(Context::Background(), kListed);
  if (!read) return Fail(read.error());

  OfflineView view;
  view.totals = offlineTotals(read->pending, read->failed, read->outstanding);
  view.rows.reserve(read->recent.size());
  for (offline_orders::ListedOrder& listed : read->recent) {
    // Moving the order out leaves listed.tenders intact, so the sum can still be taken from it
    // afterwards.
    view.rows.push_back({.sale = std::move(listed.order), .amount = tenderedSum(listed.tenders)});
  }
  return view;
}

}  // namespace

// The host's window, tasks and clock are dereferenced and kept as references, so they must not be
// null and must outlive the panel.
OfflineOrdersPanel::OfflineOrdersPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                                       platform::Desktop& desktop, logging::Logger logger)
    : module_(std::move(module)),
      window_(*host.window),
      tasks_(*host.tasks),
      clock_(*host.clock),
      desktop_(desktop),
      logger_(std::move(logger)) {
  scrollList_.SetAxis(toolkit::Axis::kVertical);
  detailScroll_.SetAxis(toolkit::Axis::kVertical);
  // Takes logger_, not the parameter, which has already been moved from.
  const register_panel::VoidHost voidHost{
      .window = host.window, .tasks = host.tasks, .clock = host.clock, .logger = logger_, .limits = {}};
  voidDialog_ = register_panel::newVoidDialog(voidHost);
  // The cards of the sale in the detail: the filter runs inside their Layout,
  // on the UI thread that sets voidKey_.
  voidCards_ = register_panel::newVoidAttention(
      voidHost, [module = module_] { return module->Voids(); },
      [this](const checkout::VoidRecord& record) { return !voidKey_.empty() && record.OfflineKey == voidKey_; });
}

void OfflineOrdersPanel::redraw() const { window_.RequestRedraw(); }

// Allows one read at a time. Three calls during a running read only set again_, and so lead to one
// further read, not three.
void OfflineOrdersPanel::loadOffline() {
  {
    std::lock_guard lock(mu_);
    // Stamped at the request, even when a read is running, so Layout does not ask again on every
    // frame of a slow read.
    lastLoad_ = clock_.SteadyNow();
    // The read under way reads again when it is done.
    if (loading_) {
      again_ = true;
      return;
    }
    loading_ = true;
  }
  // The weak pointer lets the panel be destroyed while the task waits; once locked, self keeps it
  // alive until readQueue returns.
  Status started = telemetry::SafeGo(tasks_, logger_, "offline_orders.load", [screen = weak_from_this()] {
    if (const std::shared_ptr<OfflineOrdersPanel> self = screen.lock()) self->readQueue();
  });
  // No readQueue will run to clear the flags, and with loading_ left set every later call would
  // stop at the check above. lastLoad_ stays, so Layout waits the usual interval before it tries
  // again.
  if (!started) {
    std::lock_guard lock(mu_);
    loading_ = again_ = false;
  }
}

// Does the reading without mu_ and takes the lock only to stage the result, so a frame never waits
// for the store.
void OfflineOrdersPanel::readQueue() {
  for (;;) {
    const std::shared_ptr<offline_orders::Repo>& repo = module_->OfflineRepo();
    // Without a repo an empty view is staged; that does not count as a failure.
    Result<OfflineView> view = repo ? readView(*repo) : OfflineView{};
    if (!view) logger_.Warn("load offline orders failed", {{"error", view.error()}});
    // Receipts are an extra: if reading them fails, the sales are still staged, with the receipts
    // left empty.
    if (view && ReadGivenUpReceipts) {
      Result<print::GivenUpUploads> receipts = ReadGivenUpReceipts();
      if (receipts) view->receipts = std::move(*receipts);
      if (!receipts) logger_.Warn("load given-up receipts failed", {{"error", receipts.error()}});
    }
    {
      std::lock_guard lock(mu_);
      // A failed read stages nothing, so the screen keeps the rows it has.
      if (view) staged_ = std::move(*view);
      // Testing again_ and clearing loading_ under one lock loses no request: a caller either sets
      // again_ before this test or finds loading_ false and starts its own read.
      if (!again_) {
        loading_ = false;
        break;
      }
      again_ = false;
      lastLoad_ = clock_.SteadyNow();
    }
  }
  // The frame takes the list over at its start.
  redraw();
}

// Swaps under the lock and assigns after it, which keeps the lock short. The swap empties the
// staged fields, so each result is applied once.
void OfflineOrdersPanel::takeStaged() {
  std::optional<OfflineView> taken;
  std::optional<ExportOutcome> exported;
  {
    std::lock_guard lock(mu_);
    taken.swap(staged_);
    exported.swap(stagedExport_);
  }
  // Replaces the rows, so no pointer or reference into offline_.rows may be held across this call.
  if (taken) offline_ = std::move(*taken);
  if (exported) {
    statusMsg_ = std::move(exported->status);
    statusError_ = exported->error;
    // The folder is cleaned already; "Open folder" keeps the last good one.
    if (!exported->folder.empty()) lastExportDir_ = std::move(exported->folder);
  }
}

// Runs one export at a time; a click during a running one is ignored. Even an export that ends at
// once cannot be overwritten by the "Downloading…" text, since its outcome waits in stagedExport_
// for a later frame.
void OfflineOrdersPanel::handleExport() {
  {
    std::lock_guard lock(mu_);
    if (exporting_) return;
    exporting_ = true;
  }
  // The folder is copied here, so the task does not read ExportDir while the UI thread may change
  // it.
  auto exportQueue = [screen = weak_from_this(), dir = ExportDir] {
    const std::shared_ptr<OfflineOrdersPanel> self = screen.lock();
    if (!self) return;
    const OfflineExport exporter(self->module_->OfflineRepo().get(), offlineAmount, self->clock_, self->logger_);
    ExportOutcome outcome = exporter.Run(Context::Background(), dir);
    {
      std::lock_guard lock(self->mu_);
      self->stagedExport_ = std::move(outcome);
      self->exporting_ = false;
    }
    // The frame takes the outcome over at its start.
    self->redraw();
  };
  if (Status started = telemetry::SafeGo(tasks_, logger_, "offline_orders.export", std::move(exportQueue)); !started) {
    std::lock_guard lock(mu_);
    exporting_ = false;
    return;
  }
  // Until the outcome replaces it, the frame of the click says the export runs.
  statusMsg_ = "Downloading…";
  statusError_ = false;
}

// Keeps the breakdown of one sale. The reference holds until another sale is asked for or Layout
// goes back to the list and resets opened_.
const OfflineBreakdown& OfflineOrdersPanel::openedBreakdown(const OfflineRow& row) {
  // A stored body never changes, so one parse serves the detail while it is open.
  if (!opened_ || opened_->saleID != row.sale.ID) {
    opened_ = OpenedBreakdown{.saleID = row.sale.ID, .breakdown = offlineBreakdown(row.sale)};
  }
  return opened_->breakdown;
}

bool OfflineOrdersPanel::canVoidOffline(const OfflineOrder& sale) const {
  const std::shared_ptr<checkout::VoidManager> voids = module_ ? module_->Voids() : nullptr;
  if (!voids) return false;
  // A sale without a backend number is asked about by its LocalRef, together with an empty order
  // ID. The view borrows the sale's text and is used only within this call.
  const std::string_view number =
      sale.SyncedOrderNumber && !sale.SyncedOrderNumber->empty() ? *sale.SyncedOrderNumber : sale.LocalRef;
  return voids->CanVoid(sale.SyncedOrderID.value_or(""), number, sale.IdempotencyKey);
}

// The loader owns a copy of the sale and a share of the module, because a reload may replace the
// row while the dialog is open.
void OfflineOrdersPanel::openVoid(const OfflineOrder& sale) {
  auto loader = [module = module_, copy = sale](const Context& ctx) -> Result<checkout::VoidTarget> {
    return module->VoidTargetForOffline(ctx, copy);
  };
  register_panel::openOrderVoidDialog(voidDialog_, module_, sale.LocalRef, std::move(loader),
                                      [&window = window_](const checkout::VoidRecord&) { window.RequestRedraw(); });
}

toolkit::Dimensions OfflineOrdersPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  ctx.constraints.min = ctx.constraints.max;
  takeStaged();
  bool due = false;
  {
    // The lock ends with this block because loadOffline takes mu_ itself, and a std::mutex cannot
    // be locked twice by one thread. Before the first load lastLoad_ is empty and a reload is due
    // at once; after that, 1600 ms is due and exactly 1500 ms is not.
    std::lock_guard lock(mu_);
    due = !lastLoad_ || clock_.SteadyNow() - *lastLoad_ > kReloadAfter;
  }
  if (due) loadOffline();
  const std::string currency = storeCurrency(*module_);

  // Looked up by ID on each frame, since a reload can move the sale to another position. If it is
  // no longer listed, the detail closes and the list is shown.
  const OfflineRow* shown = nullptr;
  if (!selectedID_.empty()) {
    for (const OfflineRow& row : offline_.rows) {
      if (row.sale.ID == selectedID_) {
        shown = &row;
        break;
      }
    }
  }
  if (shown == nullptr) {
    selectedID_.clear();
    opened_.reset();
    voidKey_.clear();
    handleListClicks(ctx);
    return layoutListView(ctx, theme, currency);
  }
  // Under an open dialog the detail is only drawn.
  if (!voidDialog_->IsOpen()) layoutDetail(ctx, *shown);
  auto detail = [&](toolkit::Context& c) { return drawDetail(c, theme, *shown, currency); };
  return toolkit::Stack{}.Layout(ctx, {toolkit::Stacked(detail), toolkit::Expanded([&](toolkit::Context& o) {
                                         return voidDialog_->Layout(o, theme);
                                       })});
}

void OfflineOrdersPanel::handleListClicks(toolkit::Context& ctx) {
  // Grows only, so that every row has a button at its index before the loop below.
  if (rowBtns_.size() < offline_.rows.size()) rowBtns_.resize(offline_.rows.size());
  for (std::size_t i = 0; i < offline_.rows.size(); ++i) {
    if (!rowBtns_[i].Clicked(ctx)) continue;
    // The list is still drawn in this frame; the redraw brings up the detail in the next.
    selectedID_ = offline_.rows[i].sale.ID;
    redraw();
  }
  if (syncBtn_.Clicked(ctx) && OnSyncNow) {
    OnSyncNow();
    statusMsg_ = "Syncing… this view updates as sales clear.";
    statusError_ = false;
    loadOffline();
    redraw();
  }
  if (exportBtn_.Clicked(ctx)) {
    handleExport();
    redraw();
  }
  if (openDirBtn_.Clicked(ctx) && !lastExportDir_.empty()) {
    if (Status opened = desktop_.OpenPath(lastExportDir_); !opened) {
      logger_.Warn("open export folder failed", {{"dir", lastExportDir_}, {"error", opened.error()}});
    }
  }
}

// Handles the detail's clicks and draws nothing. Going back only clears selectedID_: row stays
// valid for this frame, and the next Layout drops the remaining detail state.
void OfflineOrdersPanel::layoutDetail(toolkit::Context& ctx, const OfflineRow& row) {
  const OfflineOrder& sale = row.sale;
  if (backBtn_.Clicked(ctx)) {
    selectedID_.clear();
    redraw();
  }
  if (openOrderBtn_.Clicked(ctx) && OnOpenOrder && sale.SyncedOrderID) OnOpenOrder(*sale.SyncedOrderID);
  if (voidBtn_.Clicked(ctx) && canVoidOffline(sale)) openVoid(sale);
}

std::shared_ptr<OfflineOrdersPanel> NewOfflineOrdersPanel(std::shared_ptr<checkout::Module> module,
                                                          screen_kit::RegisterHost host, platform::Desktop& desktop,
                                                          logging::Logger logger) {
  // Shared ownership is what makes weak_from_this work; without it the load and export tasks would
  // find no panel and do nothing.
  return std::make_shared<OfflineOrdersPanel>(std::move(module), host, desktop, std::move(logger));
}

}  // namespace qb::offline_orders_panel
