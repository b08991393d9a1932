/*
 * Builds the register panel, draws its frames and carries results from background tasks back into
 * it. Layout starts the one-time loading on the first frame, handles input unless an overlay holds
 * it, and then draws the column with at most one overlay above it. Work leaves through
 * inBackground and returns through onFrame, which queues a change for the window and drops it if
 * the panel is gone. Bus events only ask for a redraw, as the next frame reads the current state
 * anyway. Timer callbacks do use the panel directly, so the destructor waits for them.
 */
#include "internal/ui/panels/register/checkout_panel.h"

#include "internal/events/topic.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/orders/sale_settler.h"
#include "internal/modules/checkout/reference/store_configs.h"
#include "internal/modules/checkout/voids/requests/void_topics.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/imagecache/cache.h"
#include "internal/ui/panels/register/pane_widths.h"
#include "internal/ui/panels/register/print_attention/print_attention.h"
#include "internal/ui/panels/register/refresh_icon.h"
#include "internal/ui/toolkit/frame/frame_queue.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::register_panel {

// The module and its cart must exist, as must the host's window, task runner and clock: they are
// dereferenced here and kept as references, so they have to outlive the panel. Members are built
// in the order of their declaration, so module_ and logger_ must be declared before the flows that
// are built from them.
CheckoutPanel::CheckoutPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                             logging::Logger logger, std::shared_ptr<const config::Provider> cfg)
    : module_(std::move(module)),
      cartFigures_(*module_->Cart()),
      window_(*host.window),
      tasks_(*host.tasks),
      clock_(*host.clock),
      logger_(std::move(logger)),
      cfg_(std::move(cfg)),
      lookups_(*host.tasks),
      refreshIcon_(DecodeRefreshIcon()),
      imgCache_(imagecache::Cache::New(host.window)),
      paymentFlow_(payment_panel::NewPaymentFlow(module_, host, logger_)),
      attention_(newPrintAttention(module_, host, logger_)),
      voidCenter_(newRegisterVoidCenter(host)),
      voidDialog_(newVoidDialog(voidHost(host))),
      tabDelete_(newTabDeleteFlow()) {
  searchField_.Hint = "Search products or scan barcode…";
  searchField_.Editor.SetSingleLine(true);
  searchField_.OnSubmit = [this] { handleSearchSubmit(); };
  // A tab's pending cancellation shows on its chip at the next frame.
  if (const std::shared_ptr<events::Bus>& bus = module_->Bus()) {
    // The handler captures the window and not the panel, so an event never touches panel state.
    // Without a bus the unsubscribe functions stay empty, which the destructor checks for.
    unsubscribeVoids_ = events::Subscribe(*bus, checkout::kVoidsChanged,
                                          [&window = window_](const qb::Context&, const events::NoPayload&) {
                                            window.RequestRedraw();
                                            return Ok();
                                          });
    // Both notices are laid out in every frame, so a redraw is all that a change to either needs.
    unsubscribeSettle_ = events::Subscribe(*bus, checkout::kSettleNoticeChanged,
                                           [&window = window_](const qb::Context&, const events::NoPayload&) {
                                             window.RequestRedraw();
                                             return Ok();
                                           });
    unsubscribeStoreConfig_ = events::Subscribe(*bus, checkout::kStoreConfigChanged,
                                                [&window = window_](const qb::Context&, const events::NoPayload&) {
                                                  window.RequestRedraw();
                                                  return Ok();
                                                });
  }
}

// Both timers call back with a raw `this`, so the destructor must wait for a running callback
// before the members go. Background tasks are not waited for: they hold a handle that onFrame
// checks.
CheckoutPanel::~CheckoutPanel() {
  if (unsubscribeVoids_) unsubscribeVoids_();
  if (unsubscribeSettle_) unsubscribeSettle_();
  if (unsubscribeStoreConfig_) unsubscribeStoreConfig_();
  StopAutoRefresh();
  searchTimer_.StopAndWait();
}

void CheckoutPanel::Refresh() {
  if (!categoriesLoaded_) fetchCategories();
  syncCheckoutProducts();
  // Searches the typed text again at once, without the debounce. When the sync ends,
  // fetchCategories repeats the search, so newly synced products show up as well.
  if (viewMode_ == ViewMode::kSearch) doSearchGeneration(searchField_.Text(), feed_->nextGeneration());
}

// Each flag is set before its work starts, so later frames do not start it again even if it fails.
// After a failed sync the next attempt comes from the timer or a visit.
void CheckoutPanel::firstFrameWork() {
  if (!categoriesLoaded_) {
    categoriesLoaded_ = true;
    // Fetched apart from the sync, so that categories already held can show before the sync ends.
    fetchCategories();
  }
  if (!productsSynced_) {
    productsSynced_ = true;
    syncCheckoutProducts();
    preloadCustomers();
    startAutoRefresh();
  }
}

// A sheet that exists but is hidden counts as not shown: the panel takes input again and draws its
// usual panes.
bool CheckoutPanel::appPaySheetShown() const {
  const std::optional<payment_panel::AppPaymentSheet> sheet = paymentFlow_->appPay();
  return sheet && !sheet->hidden;
}

toolkit::Dimensions CheckoutPanel::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  firstFrameWork();
  // With the sheet or one of the void overlays open, clicks and shortcuts are not handled by the
  // panel, although its column is still drawn beneath.
  if (!appPaySheetShown() && !voidDialog_->IsOpen() && !voidCenter_->IsOpen()) {
    handleEvents(ctx);
    handleShortcuts(ctx);
  }
  // The screen column; the main row takes the height the strips above it leave.
  auto column = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& s) { return layoutSettleNotice(s, theme); }),
            toolkit::Rigid([&](toolkit::Context& s) { return layoutStoreConfigNotice(s, theme); }),
            toolkit::Rigid([&](toolkit::Context& s) { return voidCenter_->LayoutStrip(s, theme); }),
            toolkit::Rigid([&](toolkit::Context& a) { return attention_->Layout(a, theme); }),
            toolkit::Flexed(1, [&](toolkit::Context& r) { return layoutMainRow(r, theme); })});
  };
  // The void dialog stands above every other overlay, the cancellations
  // centre next; each draws its own scrim.
  auto overlaid = [&](auto& overlay) {
    return toolkit::Stack{}.Layout(ctx, {toolkit::Stacked(column), toolkit::Stacked([&](toolkit::Context& o) {
                                          // Raising the minimum to the maximum makes the overlay
                                          // fill the whole area, so its scrim covers the column
                                          // even when its content is small.
                                          o.constraints.min = o.constraints.max;
                                          return overlay.Layout(o, theme);
                                        })});
  };
  // The order of these returns is the precedence: with both open only the dialog is drawn, and the
  // configurator is drawn only when neither is.
  if (voidDialog_->IsOpen()) return overlaid(*voidDialog_);
  if (voidCenter_->IsOpen()) return overlaid(*voidCenter_);
  if (!configurator_.Active()) return column(ctx);
  // Gives the stack the panel's full size, so the configurator has the whole area to lay itself
  // out in.
  ctx.constraints.min = ctx.constraints.max;
  return toolkit::Stack{}.Layout(ctx, {toolkit::Stacked(column), toolkit::Expanded([&](toolkit::Context& c) {
                                         return configurator_.Layout(c, theme);
                                       })});
}

toolkit::Dimensions CheckoutPanel::layoutMainRow(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // The cart's width is set first and the catalogue gets the rest: in a row of 1280 with a cart of
  // 400 it gets 880. The gap of 12 is taken inside the catalogue's share, so the two still add up
  // to the row.
  const int width = ctx.constraints.max.x;
  const int cartWidth = CartPaneWidth(width, ctx.metric);
  // Each pane at exactly its width and the row's full height.
  auto pane = [&](int paneWidth, toolkit::Widget content) {
    // Holds the row's context by reference, which works because the Flex below runs the panes
    // before this method returns. The height comes from the row, not from what the Flex offers the
    // child.
    return [&ctx, paneWidth, content](toolkit::Context& c) {
      c.constraints.min = {paneWidth, ctx.constraints.max.y};
      c.constraints.max = c.constraints.min;
      return content(c);
    };
  };
  // While a payment runs, the sale being paid and the wizard.
  const bool paying = paymentFlow_->active();
  // Both states are read once, before either pane is drawn, so the two panes agree within a frame
  // even if drawing one of them changes the payment.
  const bool sheetShown = appPaySheetShown();
  auto catalogue = [&](toolkit::Context& c) {
    return toolkit::Inset{.right = 12}.Layout(c, [&](toolkit::Context& p) {
      return paying || sheetShown ? layoutOrderSummary(p, theme) : layoutLeftPanel(p, theme);
    });
  };
  // A running payment goes before a shown sheet. In both cases the catalogue side shows the order
  // summary, so products cannot be picked there.
  auto cart = [&](toolkit::Context& c) {
    if (paying) return paymentFlow_->LayoutInline(c, theme);
    if (sheetShown) return paymentFlow_->layoutPendingCheckout(c, theme);
    return layoutCartPanel(c, theme);
  };
  auto cataloguePane = pane(width - cartWidth, catalogue);
  auto cartPane = pane(cartWidth, cart);
  return toolkit::Flex{}.Layout(ctx, {toolkit::Rigid(cataloguePane), toolkit::Rigid(cartPane)});
}

// Returns false, after logging a warning, when the runner did not take the work, which then never
// runs. A caller that has already marked something as loading must undo that itself, as the sync
// and the searches do.
bool CheckoutPanel::inBackground(clock::TaskRunner& runner, const std::string& name, std::function<void()> work) {
  Status started = telemetry::SafeGo(runner, logger_, name, std::move(work));
  if (!started) logger_.Warn("background task not started", {{"task", name}, {"error", started.error()}});
  return started.has_value();
}

// Takes the window and the handle as arguments because background tasks call it without a panel.
// The change runs later from the window's queue, so it may use panel state that a task must not
// touch.
void CheckoutPanel::onFrame(toolkit::WindowHost& window, const Self& self,
                            std::function<void(CheckoutPanel&)> apply) {
  // The frame queue never refuses.
  (void)window.Queue().Submit([self, apply = std::move(apply)] {
    // The lock fails once the panel is gone, and the change is dropped. While it succeeds, the
    // first dereference yields the stored pointer and the second the panel.
    if (auto panel = self.lock()) apply(**panel);
  });
}

std::shared_ptr<CheckoutPanel> NewCheckoutPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                                                logging::Logger logger, std::shared_ptr<const config::Provider> cfg) {
  return std::make_shared<CheckoutPanel>(std::move(module), host, std::move(logger), std::move(cfg));
}

}  // namespace qb::register_panel
