// The register's actions on the shared cart: adds with their stock rules and
// options lookup, quantity steps and typed quantities, line deletes, the
// two-tap clear, the payment's start, parking and switching tabs, the cashier
// stamp, the action flash and the line pools.
#include <fmt/format.h>

#include "internal/base/context.h"
#include "internal/base/text.h"
#include "internal/modules/auth/module.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/catalog/search_service.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/modules/checkout/voids/requests/void_manager.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/panels/sale_texts/cashier_names.h"

namespace qb::register_panel {
namespace {

using namespace std::chrono_literals;

// Life of a flash set through setActionFlash. The clear's own prompt does not use it: that one
// ends with the armed window.
constexpr clock::Duration kActionFlash = 5s;
// How long a first tap of the clear or of a sent line's delete stays armed.
constexpr clock::Duration kArmedWindow = 4s;
// After a deadline, the frame that shows what falls back.
constexpr clock::Duration kPastDeadline = 100ms;

// A typed quantity: a decimal above zero, spaces trimmed; none otherwise.
std::optional<decimal::Decimal> typedQuantity(std::string_view text) {
  // Text that does not parse and a typed "0" both give no value, so typing zero leaves the line
  // alone instead of removing it.
  auto quantity = decimal::Decimal::Parse(TrimSpace(text));
  if (!quantity || quantity->Sign() <= 0) return std::nullopt;
  return *quantity;
}

}  // namespace

// Runs the checks in a fixed order: queue, stock status, units left, then the options lookup in
// the background, whose result reaches finishConfigure on a frame. A product put in waitingAdds_
// has had no stock check yet. No line is added here, even for a product without options.
void CheckoutPanel::addOrConfigure(const checkout::SearchResult& product) {
  // One lookup at a time: this add waits its turn behind the running one.
  if (feed_->loadingOptions()) {
    waitingAdds_.push_back(product);
    return;
  }
  checkout::Cart& cart = *module_->Cart();
  // Made-on-demand products pass here even when their status says out of stock.
  if (product.StockStatus == checkout::StockStatus::kOutOfStock && !product.OnDemand) {
    feed_->setSearchErr(product.Name + " is out of stock");
    window_.RequestRedraw();
    return;
  }
  // The count covers every line of the product, configured ones included. With 3 available, 2 in
  // the cart let the add through and 3 refuse it.
  if (auto limit = sale_texts::StockLimit(product.OnDemand, product.AvailableStock);
      limit && cart.QuantityForProduct(product.PublicID) >= *limit) {
    feed_->setSearchErr(product.Name + " has reached available stock");
    window_.RequestRedraw();
    return;
  }
  std::shared_ptr<checkout::SearchService> search = module_->Search();
  if (!search) return;
  // Set before the task starts, so that an add arriving meanwhile sees a running lookup and
  // queues.
  feed_->setOptionsLookup(product.PublicID);
  window_.RequestRedraw();
  // The task works on its own copies of the product and of the search service's pointer. It does
  // not touch the panel itself: the outcome, groups or error text, travels in `pending` to a frame
  // callback.
  const bool started =
      inBackground(tasks_, "checkout.productOptions", [search, product, self = Self(self_), &window = window_] {
        PendingConfigure pending{.result = product, .groups = {}, .errMsg = {}};
        if (auto groups = search->ProductOptions(qb::Context::Background(), product.PublicID)) {
          pending.groups = std::move(*groups);
        } else {
          pending.errMsg = "Could not load product options: " + groups.error().Message();
        }
        onFrame(window, self, [pending = std::move(pending)](CheckoutPanel& panel) {
          // The lookup is over whatever its outcome, so the marker goes first, before an error or
          // the configurator is shown.
          panel.feed_->setOptionsLookup("");
          panel.finishConfigure(pending);
        });
      });
  // No callback will come from a task that never started. Without this reset the marker would stay
  // and later adds would queue behind a lookup that cannot end.
  if (!started) {
    feed_->setOptionsLookup("");
    feed_->setSearchErr("Could not load product options: background task not started");
  }
}

// Ends a lookup in one of three ways: an error text and no line, the configurator for a variable
// price or any option group, or a plain line added at once.
void CheckoutPanel::finishConfigure(const PendingConfigure& pending) {
  window_.RequestRedraw();
  if (!pending.errMsg.empty()) {
    feed_->setSearchErr(pending.errMsg);
    return;
  }
  const checkout::SearchResult& product = pending.result;
  if (product.VariablePrice || !pending.groups.empty()) {
    // The configurator takes it from here; the line is added as it confirms.
    feed_->setSearchErr("");
    configurator_.Open(product, pending.groups);
    return;
  }
  module_->Cart()->AddItem(product);
  // The add may have made a new line, which needs its own buttons and editor.
  syncCartButtons();
  flashAdded(product);
}

// The configurator's counterpart of the plain add: price and options come from the selection, not
// from the product.
void CheckoutPanel::addConfigured(const ConfiguredSelection& selection) {
  module_->Cart()->AddConfiguredItem(selection.Product, selection.Price, selection.Options);
  syncCartButtons();
  flashAdded(selection.Product);
  window_.RequestRedraw();
}

// Call it after the add, since the count is read from the cart. It sums all lines of the product:
// one plain unit and one with options read "2 in cart". Focus is only flagged here, as no toolkit
// context is at hand to move it.
void CheckoutPanel::flashAdded(const checkout::SearchResult& product) {
  setScanFlash(fmt::format("Added {} · {} in cart", product.Name,
                           checkout::FormatQuantity(module_->Cart()->QuantityForProduct(product.PublicID))));
  focusSearchField_ = true;
}

void CheckoutPanel::incrementCartItem(int delta, const checkout::CartItem& line) {
  // Steps are whole units even on a fractional line: 1.5 minus one leaves 0.5, while 1 minus one
  // would be 0 and is ignored below.
  const decimal::Decimal quantity = line.Quantity + decimal::Decimal(delta);
  // Minus stops at the smallest positive quantity: removing is the delete's.
  if (delta < 0 && quantity.Sign() <= 0) return;
  // Only plus is held to the stock, so a line already above the limit can still be stepped down.
  // With 2.5 available, plus on 2 would make 3 and is refused.
  if (auto limit = sale_texts::StockLimit(line.OnDemand, line.AvailableStock);
      delta > 0 && limit && quantity > *limit) {
    setActionFlash("Available stock reached for " + line.Name);
    return;
  }
  module_->Cart()->IncrementQuantity(sale_texts::CartLineKey(line), delta);
}

// Not a silent test: a refusal flashes its reason. Whole units are checked before stock, so one
// message shows at a time, and a quantity equal to the limit passes.
bool CheckoutPanel::quantityAllowed(const decimal::Decimal& quantity, const checkout::CartItem& line) {
  if (!line.AllowFractions && !quantity.IsInteger()) {
    setActionFlash(line.Name + " only accepts whole quantities");
    return false;
  }
  if (auto limit = sale_texts::StockLimit(line.OnDemand, line.AvailableStock); limit && quantity > *limit) {
    setActionFlash("Available stock reached for " + line.Name);
    return false;
  }
  return true;
}

void CheckoutPanel::commitQtyEdit(const CartLines& lines) {
  // The editor closes before its text is judged, so refused or unreadable text ends the edit too.
  // The line then keeps the last quantity applied to it.
  const int index = std::exchange(editingQtyIdx_, -1);
  // The index must fit both the lines passed in and the editors, which are sized separately by
  // sizeCartButtons.
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size() ||
      static_cast<std::size_t>(index) >= cartQtyEditors_.size()) {
    return;
  }
  const checkout::CartItem& line = lines[static_cast<std::size_t>(index)];
  const auto quantity = typedQuantity(cartQtyEditors_[static_cast<std::size_t>(index)]->Text());
  if (!quantity || !quantityAllowed(*quantity, line)) return;
  module_->Cart()->SetQuantity(sale_texts::CartLineKey(line), *quantity);
  syncCartButtons();
  window_.RequestRedraw();
}

// Applies the text as it is typed but leaves editingQtyIdx_ set, so the editor stays open. Typing
// "2.5" on a whole-unit line applies the 2 and refuses the 2.5, which leaves 2.
void CheckoutPanel::liveApplyQtyEdit(const CartLines& lines) {
  const int index = editingQtyIdx_;
  if (index < 0 || static_cast<std::size_t>(index) >= lines.size() ||
      static_cast<std::size_t>(index) >= cartQtyEditors_.size()) {
    return;
  }
  const checkout::CartItem& line = lines[static_cast<std::size_t>(index)];
  const auto quantity = typedQuantity(cartQtyEditors_[static_cast<std::size_t>(index)]->Text());
  if (quantity && quantityAllowed(*quantity, line))
    module_->Cart()->SetQuantity(sale_texts::CartLineKey(line), *quantity);
}

void CheckoutPanel::openQtyEditor(const toolkit::Context& ctx, int index, const checkout::CartItem& line) {
  if (index < 0 || static_cast<std::size_t>(index) >= cartQtyEditors_.size()) return;
  toolkit::Editor& editor = *cartQtyEditors_[static_cast<std::size_t>(index)];
  editingQtyIdx_ = index;
  // The old figure is put in and fully selected, so the first key replaces it: "7" typed on a line
  // of 1 gives 7, not 17.
  editor.SetText(line.Quantity.String());
  editor.SelectAll();
  editor.Focus(ctx);
  window_.RequestRedraw();
}

// An unsent cart loses the line at once. A sent one needs a second tap on the same line, and its
// only line is handed to requestCartReset, which opens the void dialog.
void CheckoutPanel::deleteCartLine(const checkout::CartItem& line, std::size_t lineCount) {
  checkout::Cart& cart = *module_->Cart();
  window_.RequestRedraw();
  const clock::SteadyTime now = clock_.SteadyNow();
  // Both the line's key and the time must match. Armed at 0 s, a tap at 3.9 s confirms and one at
  // 4 s arms again; a tap on another line moves the arming there.
  const bool confirmed = lineDelArmed_ == sale_texts::CartLineKey(line) && now < lineDelUntil_;
  if (!cart.StationFired() || (lineCount > 1 && confirmed)) {
    lineDelArmed_.clear();
    cart.RemoveItem(sale_texts::CartLineKey(line));
    // Removal shifts the lines behind it, so an open editor's index could now mean another line.
    editingQtyIdx_ = -1;
    syncCartButtons();
    return;
  }
  if (lineCount == 1) {
    requestCartReset();
    return;
  }
  lineDelArmed_ = sale_texts::CartLineKey(line);
  lineDelUntil_ = now + kArmedWindow;
  setActionFlash(line.Name + " was sent to the kitchen. Tap delete again to remove it.");
}

void CheckoutPanel::requestCartReset() {
  checkout::Cart& cart = *module_->Cart();
  if (cart.IsEmpty()) return;
  // A sent order is cancelled through the tab void dialog, never cleared here.
  if (cart.StationFired()) {
    openCartTabVoid();
    return;
  }
  const clock::SteadyTime now = clock_.SteadyNow();
  // The second tap counts only strictly before the deadline; a later one falls through and arms
  // afresh.
  if (resetArmed_ && now < resetUntil_) {
    cart.Clear();
    resetArmed_ = false;
    setActionFlash("Cart cleared");
    syncCartButtons();
    return;
  }
  resetArmed_ = true;
  resetUntil_ = now + kArmedWindow;
  // Written directly instead of through setActionFlash, so that the prompt lasts 4 s like the
  // arming and not 5 s.
  actionFlash_ = "Tap Clear again to reset this order";
  actionFlashUntil_ = resetUntil_;
  window_.RequestRedraw();
}

void CheckoutPanel::startPayment() {
  const checkout::Cart& cart = *module_->Cart();
  if (cart.IsEmpty() || paymentBlockedByStoreConfig()) return;
  // What the editor shows is what the wizard charges.
  if (editingQtyIdx_ >= 0) commitQtyEdit(cart.Items());
  paymentFlow_->Start();
  window_.RequestRedraw();
}

void CheckoutPanel::parkCart() {
  checkout::Cart& cart = *module_->Cart();
  if (cart.IsEmpty()) return;
  if (editingQtyIdx_ >= 0) commitQtyEdit(cart.Items());
  module_->DraftTabs()->ParkCurrent(cart);
  // Parking may change the number of lines, so the pools are fitted to the cart as it is left.
  syncCartButtons();
  window_.RequestRedraw();
}

// Both refusals come before the cart is touched, so a refused switch leaves the current cart and
// its open edit as they were.
void CheckoutPanel::switchToTab(const checkout::DraftTab& tab) {
  if (tabCancelPending(tab.ID)) {
    setActionFlash("Cancel pending approval for " + tab.Label);
    return;
  }
  // The send marks the tab once it ends; until then the tab stays parked.
  if (kitchenSendsUnderWay_.contains(tab.ID)) {
    setActionFlash(sale_texts::KitchenSendUnderWayText(tab.Label));
    return;
  }
  checkout::Cart& cart = *module_->Cart();
  // The edit belongs to the cart being parked, not to the tab's lines.
  if (editingQtyIdx_ >= 0) commitQtyEdit(cart.Items());
  module_->DraftTabs()->SwitchTo(cart, tab.ID);
  // With equal line counts this changes nothing, not even the editing index; the commit above has
  // already closed the edit.
  syncCartButtons();
  window_.RequestRedraw();
}

// Without a void manager nothing counts as pending, and the switch goes ahead.
bool CheckoutPanel::tabCancelPending(std::string_view tabID) const {
  std::shared_ptr<checkout::VoidManager> voids = module_->Voids();
  return voids && voids->TabPending(tabID);
}

// Empty without an auth module, which stampCashier takes as nobody to stamp.
std::string CheckoutPanel::currentCashierName() const {
  const std::shared_ptr<auth::Module>& auth = module_->Auth();
  if (!auth) return "";
  return sale_texts::CashierName(auth->State()->User());
}

std::string CheckoutPanel::storeCurrency() const {
  const std::shared_ptr<auth::Module>& auth = module_->Auth();
  if (!auth) return "";
  const std::optional<auth::StoreInfo> store = auth->State()->Store();
  return store ? store->Currency : std::string();
}

void CheckoutPanel::stampCashier() {
  const std::string name = currentCashierName();
  if (name.empty()) return;
  // A non-empty name proves that the auth module exists, so it is used here without another check.
  const std::optional<auth::UserInfo> user = module_->Auth()->State()->User();
  checkout::Cart& cart = *module_->Cart();
  // CashierStamp returns a value only when the cart's name has to change. Another cashier's name
  // stays; the user's own e-mail is replaced by the name.
  const auto stamp = sale_texts::CashierStamp(name, cart.Cashier(), user ? user->Email : std::string());
  if (stamp) cart.SetCashier(*stamp);
}

// The newest text replaces the one showing and starts a full 5 s. It writes panel state directly,
// so other threads go through flashSink.
void CheckoutPanel::setActionFlash(std::string text) {
  actionFlash_ = std::move(text);
  actionFlashUntil_ = clock_.SteadyNow() + kActionFlash;
  window_.RequestRedraw();
}

void CheckoutPanel::flashFromBackground(std::string text) { flashSink()(std::move(text)); }

// The returned function captures the self handle and the window but not `this`, so it can be
// handed to background work. The text is staged for a frame, where setActionFlash applies it; an
// empty text is dropped and leaves the current flash alone.
std::function<void(std::string)> CheckoutPanel::flashSink() const {
  return [self = Self(self_), &window = window_](std::string text) {
    if (text.empty()) return;
    onFrame(window, self, [text = std::move(text)](CheckoutPanel& panel) { panel.setActionFlash(text); });
    window.RequestRedraw();
  };
}

void CheckoutPanel::syncCartButtons() { sizeCartButtons(module_->Cart()->ItemCount()); }

void CheckoutPanel::sizeCartButtons(std::size_t count) {
  // One pool's size stands for all, as they are reset together. The early return keeps the open
  // editor and its text when only quantities changed.
  if (count == cartIncBtns_.Size()) return;
  for (screen_kit::ClickablePool* pool : {&cartIncBtns_, &cartDecBtns_, &cartDelBtns_, &cartQtyBtns_})
    pool->Reset(count);
  cartQtyEditors_.clear();
  cartQtyEditors_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto editor = std::make_unique<toolkit::Editor>();
    editor->SetSingleLine(true);
    editor->SetAlignment(toolkit::TextAlign::kMiddle);
    cartQtyEditors_.push_back(std::move(editor));
  }
  // The editors are new and blank, so an index from before would open an empty box.
  editingQtyIdx_ = -1;
}

void CheckoutPanel::scheduleDeadlineRedraws(toolkit::Context& ctx) const {
  const clock::SteadyTime now = clock_.SteadyNow();
  // Asks for a frame 100 ms past each deadline still ahead, so a state falls back without input: a
  // clear just armed gets its frame after 4.1 s. Deadlines already passed ask for nothing, which
  // lets an idle panel rest.
  auto after = [&](bool armed, clock::SteadyTime deadline) {
    if (armed && now < deadline) ctx.InvalidateAt(ctx.now + (deadline - now) + kPastDeadline);
  };
  after(resetArmed_, resetUntil_);
  after(!lineDelArmed_.empty(), lineDelUntil_);
  after(!tabDelete_.armedID.empty(), tabDelete_.armedUntil);
  after(!actionFlash_.empty(), actionFlashUntil_);
}

}  // namespace qb::register_panel
