// The register's void overlays: the cancellations centre, the tab delete
// flow over its own dialog, and the cancel of a sale in the cart that the
// kitchen already has.
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/tabs/draft_tab_manager.h"
#include "internal/ui/panels/register/checkout_panel.h"

namespace qb::register_panel {

VoidHost CheckoutPanel::voidHost(const screen_kit::RegisterHost& host) const {
  return {.window = host.window, .tasks = host.tasks, .clock = host.clock, .logger = logger_, .limits = {}};
}

std::unique_ptr<voidCenter> CheckoutPanel::newRegisterVoidCenter(const screen_kit::RegisterHost& host) const {
  auto cards = newVoidAttention(voidHost(host), [module = module_] { return module->Voids(); });
  return std::make_unique<voidCenter>(voidHost(host), module_, std::move(cards));
}

tabDeleteFlow CheckoutPanel::newTabDeleteFlow() {
  auto openDialog = [this](const checkout::DraftTab& tab) {
    openTabVoidDialog(voidDialog_, module_, [tab] { return std::optional(tab); }, flashSink(), tab);
  };
  return {.tabs = [module = module_] { return module->DraftTabs(); },
          .voids = [module = module_] { return module->Voids(); },
          .openDialog = openDialog,
          .now = [&clock = clock_] { return clock.SteadyNow(); },
          .armedID = {},
          .armedUntil = {}};
}

void CheckoutPanel::openCartTabVoid() {
  const checkout::DraftTab inCart{
      .ID = {}, .Label = "this order", .Snapshot = module_->Cart()->Snapshot(), .CreatedAt = {}};
  // The resolver runs on the frame thread, when staff confirm.
  auto resolve = [this, sent = inCart.Snapshot] { return parkForTabVoid(sent); };
  openTabVoidDialog(voidDialog_, module_, resolve, flashSink(), inCart);
}

std::optional<checkout::DraftTab> CheckoutPanel::parkForTabVoid(const checkout::CartSnapshot& sent) {
  checkout::Cart& cart = *module_->Cart();
  if (cart.IsEmpty() || cart.Snapshot().StationReference != sent.StationReference) return std::nullopt;
  const std::string id = module_->DraftTabs()->ParkCurrent(cart);
  syncCartButtons();
  for (checkout::DraftTab& tab : module_->DraftTabs()->Tabs()) {
    if (tab.ID == id) return std::move(tab);
  }
  return std::nullopt;
}

}  // namespace qb::register_panel
