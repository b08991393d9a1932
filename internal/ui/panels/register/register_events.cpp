// The register's input of a frame: staged results, the catalogue's clicks,
// the search field's edits, the cart's actions, the tab chips, the cart
// lines and the keyboard shortcuts.
#include "internal/base/text.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"

namespace qb::register_panel {
namespace {

// A lone "/" that reached no editor is the search shortcut, not typing.
bool onlySearchShortcut(const std::vector<toolkit::InputEvent>& stray) {
  return stray.size() == 1 && stray[0].kind == toolkit::InputEvent::Kind::kText && stray[0].text == "/";
}

}  // namespace

void CheckoutPanel::handleEvents(toolkit::Context& ctx) {
  // The configurator has the frame to itself; staged results wait, too.
  if (handleConfiguratorEvents(ctx)) return;
  if (!module_->Cart()->IsEmpty()) stampCashier();
  drainStaged();
  handleQueuedAdds();
  if (std::exchange(focusSearchField_, false)) searchField_.Editor.Focus(ctx);
  while (refreshBtn_.Clicked(ctx)) {
    if (feed_->isSyncing()) continue;
    syncCheckoutProducts();
    fetchCategories();
  }
  while (searchClearBtn_.Clicked(ctx)) clearProductSearch();
  handleSearchFieldEvents(ctx);
  for (int i = 0; i < static_cast<int>(categories_.size()); ++i) {
    toolkit::Clickable* button = categoryBtns_.At(i);
    // Clicks on one row in one frame select it once.
    if (button == nullptr || button->Clicks(ctx) == 0) continue;
    activeCategoryIdx_ = i;
    feed_->setCategoryInput(activeCategoryID());
    doSearchGeneration(searchField_.Text(), feed_->nextGeneration());
    window_.RequestRedraw();
  }
  handleCartActionEvents(ctx);
  // From here on, what acts depends on whether a payment runs now.
  const bool paying = paymentFlow_->active();
  if (kitchenBtn_.Clicked(ctx) && !paying && !module_->Cart()->IsEmpty() && !kitchenBlockedByAgeCheck()) {
    sendCartToKitchen();
  }
  handleTabEvents(ctx, paying);
  for (int i = 0; i < static_cast<int>(results_.size()); ++i) {
    toolkit::Clickable* button = resultBtns_.At(i);
    // Every tap on a card is one more of the product.
    while (button != nullptr && button->Clicked(ctx) && !paying) {
      addOrConfigure(results_[static_cast<std::size_t>(i)]);
      window_.RequestRedraw();
    }
  }
  if (handleAgeCheckEvents(ctx)) return;
  // The sale under payment keeps the total the wizard read.
  if (!paying) handleCartLineEvents(ctx);
}

bool CheckoutPanel::handleConfiguratorEvents(const toolkit::Context& ctx) {
  if (!configurator_.Active()) return false;
  const ProductConfigurator::Handled handled = configurator_.Handle(ctx);
  if (handled.selection) {
    addConfigured(*handled.selection);
  } else if (handled.acted) {
    window_.RequestRedraw();
  }
  return true;
}

void CheckoutPanel::handleCartActionEvents(const toolkit::Context& ctx) {
  if (payBtn_.Clicked(ctx) && !module_->Cart()->IsEmpty() && !paymentBlockedByAgeCheck()) startPayment();
  if (clearBtn_.Clicked(ctx)) {
    requestCartReset();
    window_.RequestRedraw();
  }
  if (saveBtn_.Clicked(ctx)) parkCart();
}

void CheckoutPanel::handleTabEvents(const toolkit::Context& ctx, bool paying) {
  // Clicks on a tab that went meanwhile are dropped with it.
  for (const checkout::DraftTab& tab : module_->DraftTabs()->Tabs()) {
    auto chip = tabBtns_.find(tab.ID);
    if (chip != tabBtns_.end() && chip->second.Clicked(ctx) && !paying) {
      // The tabs change with the switch: one chip a frame acts.
      switchToTab(tab);
      return;
    }
    auto close = tabCloseBtns_.find(tab.ID);
    if (close == tabCloseBtns_.end() || !close->second.Clicked(ctx) || paying) continue;
    if (kitchenSendsUnderWay_.contains(tab.ID)) {
      setActionFlash(sale_texts::KitchenSendUnderWayText(tab.Label));
    } else if (std::string flash = tabDelete_.Request(tab); !flash.empty()) {
      setActionFlash(std::move(flash));
    }
    window_.RequestRedraw();
  }
}

void CheckoutPanel::handleQueuedAdds() {
  // Products found while a payment runs wait for its end: they belong to the
  // sale rung up next, not to the one being paid.
  if (paymentFlow_->active()) return;
  std::vector<checkout::SearchResult> scans = feed_->takeScans();
  if (!scans.empty()) {
    waitingAdds_.insert(waitingAdds_.end(), std::make_move_iterator(scans.begin()),
                        std::make_move_iterator(scans.end()));
    searchField_.Editor.SetText("");
    viewMode_ = ViewMode::kCategory;
    doSearchGeneration("", feed_->nextGeneration());
  }
  while (!waitingAdds_.empty() && !feed_->loadingOptions()) {
    checkout::SearchResult next = std::move(waitingAdds_.front());
    waitingAdds_.pop_front();
    addOrConfigure(next);
  }
}

void CheckoutPanel::handleSearchFieldEvents(toolkit::Context& ctx) {
  // Typing that reached no editor, after a click on a card or a category
  // for instance, is the search field's: a scan is never typed into nothing.
  const std::vector<toolkit::InputEvent> stray = ctx.source.Stray();
  if (!stray.empty() && !onlySearchShortcut(stray)) ctx.source.Adopt(&searchField_.Editor);
  for (const toolkit::EditorEvent& event : searchField_.Editor.Events(ctx)) {
    if (event.kind == toolkit::EditorEvent::Kind::kChange) {
      onSearchEdited();
    } else if (event.kind == toolkit::EditorEvent::Kind::kSubmit) {
      handleSearchSubmit();
    }
  }
}

void CheckoutPanel::onSearchEdited() {
  selectedResultIdx_ = -1;
  highlightedFor_.clear();
  viewMode_ = searchField_.Text().empty() ? ViewMode::kCategory : ViewMode::kSearch;
  triggerDebouncedSearch(searchField_.Text());
}

void CheckoutPanel::handleShortcuts(const toolkit::Context& ctx) {
  for (const toolkit::KeyEvent& key : ctx.source.Keys()) {
    if (!key.pressed || key.modifiers != 0) continue;
    switch (key.key) {
      case toolkit::Key::kF1:
        requestCartReset();
        if (paymentFlow_->active()) paymentFlow_->Cancel();
        window_.RequestRedraw();
        break;
      case toolkit::Key::kF2:
        if (!paymentFlow_->active() && !module_->Cart()->IsEmpty() && !paymentBlockedByAgeCheck()) startPayment();
        break;
      case toolkit::Key::kF3:
        if (paymentFlow_->active()) break;
        focusSearchField_ = true;
        window_.RequestRedraw();
        break;
      case toolkit::Key::kCharacter:
        if (key.character != U'/' || paymentFlow_->active()) break;
        focusSearchField_ = true;
        window_.RequestRedraw();
        break;
      case toolkit::Key::kF4:
        if (!paymentFlow_->active()) parkCart();
        break;
      case toolkit::Key::kF5:
        if (paymentFlow_->active()) paymentFlow_->Cancel();
        if (onSwitchUser_) onSwitchUser_();
        break;
      case toolkit::Key::kF8:
        if (onReprintLast_) onReprintLast_();
        break;
      case toolkit::Key::kEscape:
        if (paymentFlow_->active()) {
          paymentFlow_->Cancel();
          window_.RequestRedraw();
        } else if (!TrimSpace(searchField_.Text()).empty()) {
          clearProductSearch();
        }
        break;
      case toolkit::Key::kUp:
        if (searchField_.Editor.Focused(ctx)) moveHighlight(-1);
        break;
      case toolkit::Key::kDown:
        if (searchField_.Editor.Focused(ctx)) moveHighlight(1);
        break;
      default: break;
    }
  }
}

void CheckoutPanel::moveHighlight(int step) {
  const int count = static_cast<int>(results_.size());
  if (count == 0) return;
  if (step < 0) {
    selectedResultIdx_ = selectedResultIdx_ <= 0 ? count - 1 : selectedResultIdx_ - 1;
  } else {
    selectedResultIdx_ = (selectedResultIdx_ + 1) % count;
  }
  highlightedFor_ = std::string(TrimSpace(searchField_.Text()));
  window_.RequestRedraw();
}

}  // namespace qb::register_panel
