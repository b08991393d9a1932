#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/clock/serial_runner.h"
#include "internal/clock/task_runner.h"
#include "internal/logging/logger.h"
#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/cart/search_result.h"
#include "internal/modules/checkout/catalog/catalog_records.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/panels/payment/payment_flow.h"
#include "internal/ui/panels/register/cart_figures.h"
#include "internal/ui/panels/register/catalogue/catalogue_feed.h"
#include "internal/ui/panels/register/catalogue/product_configurator.h"
#include "internal/ui/panels/register/voids/void_center.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/panels/screen_kit/clickable_pool.h"
#include "internal/ui/panels/screen_kit/register_host.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/icon.h"
#include "internal/ui/toolkit/layout/list.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::checkout {
class Cart;
struct CartPayable;
struct DraftTab;
class Module;
}
namespace qb::config {
class Provider;
}
namespace qb::imagecache {
class Cache;
}

namespace qb::register_panel {

struct CheckoutPanelProbe;
class printAttention;

// The register screen, "checkout": the catalogue pane (categories, search,
// barcode entry, product cards) on the left, the cart pane on the right; while
// a payment runs, the order summary and the payment wizard in their place.
// One object for the life of the window. Its frame thread is the window's;
// blocking work (catalogue reads, barcode lookups, syncs) runs on the
// window's tasks and reaches the frames through the window's frame queue.
class CheckoutPanel final : public shell::Panel, public shell::Refreshable {
 public:
  CheckoutPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host, logging::Logger logger,
                std::shared_ptr<const config::Provider> cfg);
  // Stops the timers, waiting for one that is running, and the void
  // engine's redraws.
  ~CheckoutPanel() override;
  CheckoutPanel(const CheckoutPanel&) = delete;
  CheckoutPanel& operator=(const CheckoutPanel&) = delete;

  std::string ID() const override { return "checkout"; }
  std::string Title() const override { return "Checkout"; }
  std::string Icon() const override { return ""; }
  // On every switch to the screen: categories until the first frame has
  // fetched them, a catalogue sync, and the search again while one shows.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // F5 signs the staff member out; F8 reprints the last receipt.
  void SetSwitchUserCallback(std::function<void()> callback) { onSwitchUser_ = std::move(callback); }
  void SetReprintLastCallback(std::function<void()> callback) { onReprintLast_ = std::move(callback); }
  // The payment's "Sign in again", once the backend has turned the staff
  // member's sign-in away; the cart and the payment stay as they are.
  void SetSignInAgainCallback(std::function<void()> callback) { paymentFlow_->SetSignInAgain(std::move(callback)); }
  void StopAutoRefresh();
  // Whether a payment holds the cart: the wizard is open, or a scan checkout
  // waits with its sheet shown.
  bool Paying() const { return paymentFlow_->active() || appPaySheetShown(); }

 private:
  friend struct CheckoutPanelProbe;
  enum class ViewMode : std::uint8_t { kCategory, kSearch };
  using Self = std::weak_ptr<CheckoutPanel*>;
  using CartLines = std::vector<checkout::CartItem>;
  // An options lookup's outcome, for the add it was made for.
  struct PendingConfigure {
    checkout::SearchResult result;
    std::vector<checkout::ProductOptionGroup> groups;
    std::string errMsg;  // empty on success
  };
  // The two answers of a line's age-check prompt.
  struct AgeCheckButtons {
    toolkit::Clickable confirm;  // "Age checked"
    toolkit::Clickable decline;  // "Remove"
  };

  // Frame work (checkout_panel.cpp).
  void firstFrameWork();
  // Whether an app-payment sheet shows: it holds the till while it does.
  bool appPaySheetShown() const;
  toolkit::Dimensions layoutMainRow(toolkit::Context& ctx, const toolkit::Theme& theme);
  // How the sales a restart found unsettled ended (settle_notice_strip.cpp).
  toolkit::Dimensions layoutSettleNotice(toolkit::Context& ctx, const toolkit::Theme& theme);
  // While the till holds another store's configuration than the selected
  // store's (store_config_strip.cpp): the strip, with Try again, and the
  // guard of payment, with the flash that says why.
  toolkit::Dimensions layoutStoreConfigNotice(toolkit::Context& ctx, const toolkit::Theme& theme);
  bool paymentBlockedByStoreConfig();
  std::string noSaleForStoreText() const;
  toolkit::Dimensions layoutCartPanel(toolkit::Context& ctx, const toolkit::Theme& theme);

  // Events and shortcuts (register_events.cpp).
  void handleEvents(toolkit::Context& ctx);
  void handleShortcuts(const toolkit::Context& ctx);
  void handleSearchFieldEvents(toolkit::Context& ctx);
  void onSearchEdited();
  void moveHighlight(int step);
  // The open configurator takes the frame's pointer input: true while it holds
  // a product.
  bool handleConfiguratorEvents(const toolkit::Context& ctx);
  // The queued adds, in order, while no options lookup runs.
  void handleQueuedAdds();
  // The cart lines' steps, deletes and quantity taps; the first step or
  // delete that acts ends them.
  void handleCartLineEvents(toolkit::Context& ctx);
  // Pay, Clear and Park.
  void handleCartActionEvents(const toolkit::Context& ctx);
  // The tab chips and their close buttons; nothing acts while paying.
  void handleTabEvents(const toolkit::Context& ctx, bool paying);

  // Cart editing (cart_actions.cpp).
  void addOrConfigure(const checkout::SearchResult& product);
  void finishConfigure(const PendingConfigure& pending);
  // One unit as configured, into the cart.
  void addConfigured(const ConfiguredSelection& selection);
  // The scan flash of an add, with the product's quantity now in the cart.
  void flashAdded(const checkout::SearchResult& product);
  void incrementCartItem(int delta, const checkout::CartItem& line);
  bool quantityAllowed(const decimal::Decimal& quantity, const checkout::CartItem& line);
  void commitQtyEdit(const CartLines& lines);
  void liveApplyQtyEdit(const CartLines& lines);
  void openQtyEditor(const toolkit::Context& ctx, int index, const checkout::CartItem& line);
  void deleteCartLine(const checkout::CartItem& line, std::size_t lineCount);
  void requestCartReset();
  // The wizard, over the cart as it stands once an open quantity edit ends.
  void startPayment();
  void parkCart();
  // The tab into the cart, unless its cancellation or kitchen send is under way.
  void switchToTab(const checkout::DraftTab& tab);
  bool tabCancelPending(std::string_view tabID) const;
  void stampCashier();
  std::string currentCashierName() const;
  void setActionFlash(std::string text);
  // Any thread: the text becomes the action flash at the next frame.
  void flashFromBackground(std::string text);
  // The same as a callback that may outlive the screen, for background work.
  std::function<void(std::string)> flashSink() const;
  // Void overlays (register_voids.cpp).
  VoidHost voidHost(const screen_kit::RegisterHost& host) const;
  // The cancellations centre over this till's void cards.
  std::unique_ptr<voidCenter> newRegisterVoidCenter(const screen_kit::RegisterHost& host) const;
  // The delete control of the parked tabs, over this screen's dialog.
  tabDeleteFlow newTabDeleteFlow();
  // The tab void dialog for the sale in the cart, which is parked once the
  // cancel goes ahead, unless the cart meanwhile holds another sale.
  void openCartTabVoid();
  std::optional<checkout::DraftTab> parkForTabVoid(const checkout::CartSnapshot& sent);
  // The line controls follow the cart's lines, or `count` lines drawn in its place.
  void syncCartButtons();
  void sizeCartButtons(std::size_t count);
  // Frames that let armed states and the action flash fall back unprompted.
  void scheduleDeadlineRedraws(toolkit::Context& ctx) const;
  // The selected store's currency; empty without one.
  std::string storeCurrency() const;

  // Age checks on cart lines (age_check_ui.cpp).
  // The prompts' buttons, the first that acts in cart order; true when one did.
  bool handleAgeCheckEvents(const toolkit::Context& ctx);
  // The guards of payment and of the kitchen send: true, with the flash that
  // says why, while a line waits for its check.
  bool paymentBlockedByAgeCheck();
  bool kitchenBlockedByAgeCheck();
  bool blockedByAgeCheck(std::string text);
  toolkit::Dimensions layoutAgeCheckPrompt(toolkit::Context& ctx, const toolkit::Theme& theme,
                                           const checkout::CartItem& line, AgeCheckButtons& buttons);

  // The kitchen send (kitchen_send.cpp).
  void sendCartToKitchen();

  // Catalogue, search and barcode lookup (catalogue_search.cpp).
  std::string activeCategoryID() const;
  void fetchCategories();
  void syncCheckoutProducts();
  void preloadCustomers();
  void startAutoRefresh();
  void armAutoRefresh();
  void triggerDebouncedSearch(std::string text);
  void doSearchGeneration(std::string text, std::uint64_t generation);
  void doSearchCurrent();
  void clearProductSearch();
  void handleSearchSubmit();
  void tryScanThenSearch(std::string text);
  void drainStaged();
  void setScanFlash(std::string text);
  // Blocking work on `runner`; false, and logged, when it refuses it.
  bool inBackground(clock::TaskRunner& runner, const std::string& name, std::function<void()> work);
  // Hands `apply` to the frame thread, where it runs unless the screen has
  // gone by then; from any thread.
  static void onFrame(toolkit::WindowHost& window, const Self& self, std::function<void(CheckoutPanel&)> apply);

  // The catalogue pane (catalogue_pane.cpp).
  toolkit::Dimensions layoutLeftPanel(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutTabSwitcher(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRefreshButton(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCategoryPanel(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCategorySidebar(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutCategoryRow(toolkit::Context& ctx, const toolkit::Theme& theme, int index);
  toolkit::Dimensions layoutNoticeStrip(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPendingNotice(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);
  toolkit::Dimensions layoutScanFlash(toolkit::Context& ctx, const toolkit::Theme& theme);
  // The results area holds product cards: no search runs or failed.
  bool showsProductGrid() const;
  toolkit::Dimensions layoutResultsArea(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutProductGrid(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutProductCard(toolkit::Context& ctx, const toolkit::Theme& theme,
                                        const checkout::SearchResult& product, toolkit::Clickable& button);

  // The cart pane (cart_pane.cpp); every line of a frame from one copy.
  toolkit::Dimensions layoutCartHeader(toolkit::Context& ctx, const toolkit::Theme& theme, const CartFigures& figures);
  toolkit::Dimensions layoutCartLines(toolkit::Context& ctx, const toolkit::Theme& theme, const CartFigures& cart);
  // The line, with its age-check prompt under it while it needs one
  // (age_check_ui.cpp).
  toolkit::Dimensions layoutCartLine(toolkit::Context& ctx, const toolkit::Theme& theme,
                                     const checkout::CartItem& line, const CartLineTexts& texts, int index);
  // Full from 520 dp on, compact below.
  toolkit::Dimensions layoutCartItem(toolkit::Context& ctx, const toolkit::Theme& theme,
                                     const checkout::CartItem& line, const CartLineTexts& texts, int index);
  toolkit::Dimensions layoutFullCartItem(toolkit::Context& ctx, const toolkit::Theme& theme,
                                         const checkout::CartItem& line, const CartLineTexts& texts, int index);
  toolkit::Dimensions layoutFullCartInfo(toolkit::Context& ctx, const toolkit::Theme& theme,
                                         const checkout::CartItem& line, const CartLineTexts& texts);
  // How a line shows its quantity: the box with its caption and hint beside
  // full-size steps, or, on a compact line, the figure alone between
  // smaller ones, so that a 768 dp window shows several lines.
  enum class QuantityBlock : std::uint8_t { kCaptioned, kFigure };
  toolkit::Dimensions layoutQuantityControls(toolkit::Context& ctx, const toolkit::Theme& theme,
                                             const checkout::CartItem& line, const CartLineTexts& texts, int index,
                                             QuantityBlock block = QuantityBlock::kCaptioned);
  toolkit::Dimensions layoutRemoveButton(toolkit::Context& ctx, const toolkit::Theme& theme, int index);

  // Compact lines and the quantity box (cart_line_parts.cpp).
  toolkit::Dimensions layoutCompactCartItem(toolkit::Context& ctx, const toolkit::Theme& theme,
                                            const checkout::CartItem& line, const CartLineTexts& texts, int index);
  toolkit::Dimensions layoutCompactCartInfo(toolkit::Context& ctx, const toolkit::Theme& theme,
                                            const checkout::CartItem& line, const CartLineTexts& texts);
  toolkit::Dimensions layoutQuantityValue(toolkit::Context& ctx, const toolkit::Theme& theme,
                                          const checkout::CartItem& line, const CartLineTexts& texts, int index, QuantityBlock block);
  toolkit::Dimensions layoutCartQtyButton(toolkit::Context& ctx, const toolkit::Theme& theme,
                                          toolkit::Clickable* button, std::string_view label, bool disabled,
                                          QuantityBlock block);

  // Service type (service_type.cpp): the picker sets the cart's service
  // type from its own clicks while it is drawn.
  // The setting that shows the picker and the kitchen button.
  bool serviceTypeEnabled() const;
  toolkit::Dimensions layoutServiceTypePicker(toolkit::Context& ctx, const toolkit::Theme& theme,
                                              checkout::Cart& cart);
  toolkit::Dimensions layoutServiceTypeSegment(toolkit::Context& ctx, const toolkit::Theme& theme,
                                               toolkit::Clickable& button, std::string_view label, bool active,
                                               bool roundLeft, bool roundRight);

  // Totals and the order summary (order_totals.cpp).
  // The cart's currency, else the selected store's.
  std::string displayCurrency(const CartFigures& cart) const;
  // Subtotal, the discount, a row per label of tax on top of the prices, and
  // the payable as Total.
  toolkit::Dimensions layoutTotals(toolkit::Context& ctx, const toolkit::Theme& theme, const CartFigures& cart,
                                   const checkout::CartPayable& payable);
  toolkit::Dimensions totalRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                               std::string_view value, bool emphasised);
  toolkit::Dimensions layoutOrderSummary(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutSummaryCustomer(toolkit::Context& ctx, const toolkit::Theme& theme,
                                            const CartFigures& cart);

  // The parked tabs (tab_bar.cpp).
  toolkit::Dimensions layoutDraftTabBar(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutTabChip(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Clickable& chip,
                                    toolkit::Clickable& close, const checkout::DraftTab& tab);

  // The action block and the flash (cart_action_block.cpp).
  toolkit::Dimensions layoutCartActions(toolkit::Context& ctx, const toolkit::Theme& theme, const CartFigures& cart,
                                        const checkout::CartPayable& payable);
  // The flash lies over the foot of the cart's list, of size `list`.
  void layoutActionFlash(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Point list);

  const std::shared_ptr<checkout::Module> module_;
  // What the frames show of the module's cart.
  CartFiguresPerRevision cartFigures_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  clock::Clock& clock_;
  logging::Logger logger_;
  // Read by the service-type segments of the cart pane.
  const std::shared_ptr<const config::Provider> cfg_;
  // Barcode lookups, one at a time in the order of the Enters.
  clock::SerialRunner lookups_;
  // Shared with the work under way, which may outlive a frame.
  const std::shared_ptr<CatalogueFeed> feed_ = std::make_shared<CatalogueFeed>();

  ViewMode viewMode_ = ViewMode::kCategory;
  std::vector<checkout::CheckoutCategory> categories_;
  screen_kit::ClickablePool categoryBtns_;
  int activeCategoryIdx_ = 0;
  toolkit::List categoryList_;
  bool categoriesLoaded_ = false;
  bool productsSynced_ = false;
  toolkit::Clickable refreshBtn_;
  toolkit::Clickable settleDismissBtn_;
  toolkit::Clickable storeConfigRetryBtn_;
  std::optional<toolkit::VectorIcon> refreshIcon_;
  components::TextField searchField_;
  toolkit::Clickable searchClearBtn_;
  clock::Timer searchTimer_;  // frame thread
  std::vector<checkout::SearchResult> results_;
  screen_kit::ClickablePool resultBtns_;
  int selectedResultIdx_ = -1;
  // The search field's text when the highlight was made: Enter on that text
  // alone may take the highlighted product.
  std::string highlightedFor_;
  toolkit::List searchList_;
  std::string scanFlash_;
  clock::SteadyTime scanFlashUntil_{};
  bool focusSearchField_ = true;
  std::unique_ptr<imagecache::Cache> imgCache_;
  // The cart's per-line controls, indexed like its lines (syncCartButtons).
  screen_kit::ClickablePool cartIncBtns_;
  screen_kit::ClickablePool cartDecBtns_;
  screen_kit::ClickablePool cartDelBtns_;
  screen_kit::ClickablePool cartQtyBtns_;
  std::vector<std::unique_ptr<toolkit::Editor>> cartQtyEditors_;
  int editingQtyIdx_ = -1;
  toolkit::List cartList_;
  toolkit::List summaryList_;
  toolkit::Clickable serviceDineInBtn_;
  toolkit::Clickable serviceTakeawayBtn_;
  toolkit::Clickable payBtn_;
  toolkit::Clickable clearBtn_;
  toolkit::Clickable saveBtn_;
  toolkit::Clickable kitchenBtn_;
  // A chip and a close button per parked tab, by tab id, for as long as the
  // tab shows (layoutDraftTabBar).
  std::map<std::string, toolkit::Clickable, std::less<>> tabBtns_;
  std::map<std::string, toolkit::Clickable, std::less<>> tabCloseBtns_;
  toolkit::List tabBarList_;
  // Prompt buttons by line key, for the lines that need an age check.
  std::map<std::string, AgeCheckButtons, std::less<>> ageCheckBtns_;
  // Over the whole screen while it holds a product.
  ProductConfigurator configurator_;
  // Adds that came while an options lookup ran, oldest first.
  std::deque<checkout::SearchResult> waitingAdds_;
  bool resetArmed_ = false;
  clock::SteadyTime resetUntil_{};
  std::string lineDelArmed_;  // the line key a second delete tap removes
  clock::SteadyTime lineDelUntil_{};
  std::string actionFlash_;
  clock::SteadyTime actionFlashUntil_{};
  // Parked tabs whose kitchen send has not ended, by id.
  std::set<std::string> kitchenSendsUnderWay_;
  // Over the engine's own per-call limits; past it a kitchen send counts as failed.
  clock::Duration kitchenSendLimit_ = std::chrono::seconds(30);
  std::function<void()> onSwitchUser_;
  std::function<void()> onReprintLast_;
  std::unique_ptr<payment_panel::PaymentFlow> paymentFlow_;
  // Failed and stuck prints and station-ticket failovers, under the strip.
  std::unique_ptr<printAttention> attention_;
  // The strip and the sheet of every cancel that needs the till, over this
  // till's void cards.
  std::unique_ptr<voidCenter> voidCenter_;
  // The overlay that voids sales and cancels tabs; shared with its requests.
  std::shared_ptr<voidDialog> voidDialog_;
  tabDeleteFlow tabDelete_;
  // Ends the redraws the void engine's changes ask for; none without a bus.
  std::function<void()> unsubscribeVoids_;
  std::function<void()> unsubscribeSettle_;
  std::function<void()> unsubscribeStoreConfig_;

  std::mutex refreshMu_;
  clock::Timer refreshTimer_;     // guarded by refreshMu_
  bool autoRefreshOn_ = false;    // guarded by refreshMu_
  // Work handed to the frame thread checks this first: the screen may be gone.
  std::shared_ptr<CheckoutPanel*> self_ = std::make_shared<CheckoutPanel*>(this);
};

// The register screen over the checkout module, as the window builds it.
std::shared_ptr<CheckoutPanel> NewCheckoutPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                                                logging::Logger logger, std::shared_ptr<const config::Provider> cfg);

}  // namespace qb::register_panel
