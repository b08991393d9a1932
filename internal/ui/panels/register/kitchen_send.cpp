// The kitchen send: the tapped sale is parked at once, its tickets are fired
// in the background from a copy, and the parked tab is marked sent only when
// a ticket may have reached a station.
#include "internal/base/context.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"

namespace qb::register_panel {
namespace {

// Whether any ticket may be at a station: a failure may have printed some.
bool mayHaveReachedAStation(const Result<checkout::StationFanOutResult>& fired) {
  return !fired || fired->Submitted > 0 || fired->Relayed > 0 || fired->FailedOver > 0;
}

}  // namespace

void CheckoutPanel::sendCartToKitchen() {
  const std::shared_ptr<checkout::Cart>& cart = module_->Cart();
  const std::shared_ptr<checkout::DraftTabManager>& tabs = module_->DraftTabs();
  // A second tap finds the sale already parked.
  if (cart->IsEmpty()) return;
  const std::string reference = cart->StationReference();
  checkout::CartSnapshot tapped = cart->Snapshot();
  const std::string tabName =
      tapped.Customer && !tapped.Customer->Name.empty() ? tapped.Customer->Name : std::string("Open Tab");
  const std::string tabID = tabs->ParkCurrent(*cart);
  syncCartButtons();
  window_.RequestRedraw();
  std::shared_ptr<checkout::ReceiptService> receipt = module_->Receipt();
  if (!receipt) {
    setActionFlash("Tab parked (printing unavailable)");
    return;
  }
  kitchenSendsUnderWay_.insert(tabID);
  auto send = [receipt, cart, tabs, tapped = std::move(tapped), reference, tabName, tabID, self = Self(self_),
               limit = kitchenSendLimit_, &window = window_] {
    checkout::Cart sent;
    sent.Restore(tapped);
    auto [ctx, cancel] = qb::WithTimeout(qb::Context::Background(), limit);
    Result<checkout::StationFanOutResult> fired = receipt->FireStationTickets(ctx, tabName, sent);
    // Past the limit the send has failed, whatever the engine made of the
    // calls it cut short.
    if (std::optional<Error> expired = ctx.Err(); expired && fired) fired = Fail(*expired);
    cancel();
    if (mayHaveReachedAStation(fired)) tabs->MarkStationFired(*cart, reference);
    onFrame(window, self, [message = sale_texts::KitchenSendMessage(fired), tabID](CheckoutPanel& panel) {
      panel.kitchenSendsUnderWay_.erase(tabID);
      panel.setActionFlash(message);
    });
  };
  if (!inBackground(tasks_, "checkout.sendToKitchen", std::move(send))) {
    kitchenSendsUnderWay_.erase(tabID);
    setActionFlash("Kitchen send failed: background task not started");
  }
}

}  // namespace qb::register_panel
