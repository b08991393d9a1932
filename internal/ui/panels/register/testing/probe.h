#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/ui/panels/register/checkout_panel.h"

namespace qb::register_panel {

// What the register's tests, its gallery scenes and its benchmark read and
// set of the screen's state.
struct CheckoutPanelProbe {
  static CatalogueFeed& Feed(CheckoutPanel& p) { return *p.feed_; }
  static components::TextField& SearchField(CheckoutPanel& p) { return p.searchField_; }
  static const std::vector<checkout::CheckoutCategory>& Categories(CheckoutPanel& p) { return p.categories_; }
  static const std::vector<checkout::SearchResult>& Results(CheckoutPanel& p) { return p.results_; }
  static int ActiveCategory(CheckoutPanel& p) { return p.activeCategoryIdx_; }
  static int Highlighted(CheckoutPanel& p) { return p.selectedResultIdx_; }
  static void Highlight(CheckoutPanel& p, int index) { p.selectedResultIdx_ = index; }
  static bool Searching(CheckoutPanel& p) { return p.viewMode_ == CheckoutPanel::ViewMode::kSearch; }
  static toolkit::Clickable* CategoryButton(CheckoutPanel& p, int i) { return p.categoryBtns_.At(i); }
  static toolkit::Clickable* ResultButton(CheckoutPanel& p, int i) { return p.resultBtns_.At(i); }
  static toolkit::Clickable& RefreshButton(CheckoutPanel& p) { return p.refreshBtn_; }
  static void SetScanFlash(CheckoutPanel& p, std::string text) { p.setScanFlash(std::move(text)); }
  // The cart pane's per-line controls, by line index.
  static toolkit::Clickable* PlusButton(CheckoutPanel& p, int i) { return p.cartIncBtns_.At(i); }
  static toolkit::Clickable* MinusButton(CheckoutPanel& p, int i) { return p.cartDecBtns_.At(i); }
  static toolkit::Clickable* DeleteButton(CheckoutPanel& p, int i) { return p.cartDelBtns_.At(i); }
  static toolkit::Clickable* QuantityButton(CheckoutPanel& p, int i) { return p.cartQtyBtns_.At(i); }
  static int EditingQuantity(CheckoutPanel& p) { return p.editingQtyIdx_; }
  // Line `index`'s quantity editor open, holding `text`.
  static void EditQuantity(CheckoutPanel& p, int index, std::string text) {
    p.syncCartButtons();
    p.editingQtyIdx_ = index;
    p.cartQtyEditors_.at(static_cast<std::size_t>(index))->SetText(text);
  }
  static void Add(CheckoutPanel& p, const checkout::SearchResult& product) { p.addOrConfigure(product); }
  static void SendToKitchen(CheckoutPanel& p) { p.sendCartToKitchen(); }
  static voidDialog& Voids(CheckoutPanel& p) { return *p.voidDialog_; }
  static voidCenter& Cancellations(CheckoutPanel& p) { return *p.voidCenter_; }
  static void FlashFromBackground(CheckoutPanel& p, std::string text) { p.flashFromBackground(std::move(text)); }
  static void SetKitchenSendLimit(CheckoutPanel& p, clock::Duration limit) { p.kitchenSendLimit_ = limit; }
  static bool KitchenSendUnderWay(CheckoutPanel& p, const std::string& tabID) {
    return p.kitchenSendsUnderWay_.contains(tabID);
  }
  // A line's age-check answers, by line key; none while no prompt was made.
  static toolkit::Clickable* AgeConfirm(CheckoutPanel& p, std::string_view key) {
    auto found = p.ageCheckBtns_.find(key);
    return found == p.ageCheckBtns_.end() ? nullptr : &found->second.confirm;
  }
  static toolkit::Clickable* AgeDecline(CheckoutPanel& p, std::string_view key) {
    auto found = p.ageCheckBtns_.find(key);
    return found == p.ageCheckBtns_.end() ? nullptr : &found->second.decline;
  }
  static std::size_t AgePrompts(CheckoutPanel& p) { return p.ageCheckBtns_.size(); }
  static ProductConfigurator& Configurator(CheckoutPanel& p) { return p.configurator_; }
  // The cart pane's buttons.
  static toolkit::Clickable& PayButton(CheckoutPanel& p) { return p.payBtn_; }
  static toolkit::Clickable& ClearButton(CheckoutPanel& p) { return p.clearBtn_; }
  static toolkit::Clickable& ParkButton(CheckoutPanel& p) { return p.saveBtn_; }
  static toolkit::Clickable& KitchenButton(CheckoutPanel& p) { return p.kitchenBtn_; }
  static toolkit::Clickable& DineInButton(CheckoutPanel& p) { return p.serviceDineInBtn_; }
  static toolkit::Clickable& TakeawayButton(CheckoutPanel& p) { return p.serviceTakeawayBtn_; }
  // A parked tab's chip and close button; none while the bar has not drawn them.
  static toolkit::Clickable* TabChip(CheckoutPanel& p, std::string_view tabID) { return find(p.tabBtns_, tabID); }
  static toolkit::Clickable* TabClose(CheckoutPanel& p, std::string_view tabID) {
    return find(p.tabCloseBtns_, tabID);
  }
  // How many tabs have chip and close clickables.
  static std::pair<std::size_t, std::size_t> TabClickables(CheckoutPanel& p) {
    return {p.tabBtns_.size(), p.tabCloseBtns_.size()};
  }
  // The pools of the cart's per-line controls, by their size.
  static std::size_t LinePools(CheckoutPanel& p) { return p.cartIncBtns_.Size(); }
  // The wizard in place of the one the screen built.
  static void UsePaymentFlow(CheckoutPanel& p, std::unique_ptr<payment_panel::PaymentFlow> flow) {
    p.paymentFlow_ = std::move(flow);
  }
  static payment_panel::PaymentFlow& PaymentFlowOf(CheckoutPanel& p) { return *p.paymentFlow_; }
  static void SetActionFlash(CheckoutPanel& p, std::string text) { p.setActionFlash(std::move(text)); }
  // The action flash as stored, whether or not its time is up.
  static const std::string& ActionFlashSlot(CheckoutPanel& p) { return p.actionFlash_; }
  // The action flash while it shows; empty once its time is up.
  static std::string ActionFlash(CheckoutPanel& p) {
    return p.clock_.SteadyNow() < p.actionFlashUntil_ ? p.actionFlash_ : std::string();
  }
  // The first tap of Clear.
  static void ArmClear(CheckoutPanel& p) { p.requestCartReset(); }
  // Whether a tap of Clear now would clear the cart.
  static bool ClearArmed(CheckoutPanel& p) { return p.resetArmed_ && p.clock_.SteadyNow() < p.resetUntil_; }
  // The first frame's work counts as done: nothing is fetched or synced.
  static void SkipFirstFrameWork(CheckoutPanel& p) { p.categoriesLoaded_ = p.productsSynced_ = true; }
  // Shows `categories` behind "All products" and `results`, as a fetch and a
  // browse would have staged them.
  static void Show(CheckoutPanel& p, std::vector<checkout::CheckoutCategory> categories,
                   std::vector<checkout::SearchResult> results) {
    categories.insert(categories.begin(), {.ID = 0, .Name = "All products", .Slug = "all", .ChildIDs = {}});
    p.feed_->stageCategories(std::move(categories));
    p.feed_->stageResults(std::move(results), "");
    p.drainStaged();
  }

 private:
  static toolkit::Clickable* find(std::map<std::string, toolkit::Clickable, std::less<>>& map, std::string_view id) {
    auto at = map.find(id);
    return at == map.end() ? nullptr : &at->second;
  }
};

}  // namespace qb::register_panel
