// The strip above the register while the till holds another store's
// configuration than the selected store's: no sale can take that store's tax
// and receipt details until the backend sends them.
#include <string>

#include "internal/modules/auth/module.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::register_panel {

std::string CheckoutPanel::noSaleForStoreText() const {
  const auto store = module_->Auth() ? module_->Auth()->State()->Store() : std::nullopt;
  return "This till cannot sell for " + (store ? store->Name : std::string("this store")) + " yet";
}

bool CheckoutPanel::paymentBlockedByStoreConfig() {
  if (module_->SelectedStoreConfig() == checkout::StoreConfigState::kHeld) return false;
  setActionFlash(noSaleForStoreText());
  return true;
}

toolkit::Dimensions CheckoutPanel::layoutStoreConfigNotice(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // A tap while a fetch runs changes nothing.
  while (storeConfigRetryBtn_.Clicked(ctx)) module_->FetchStoreConfig();
  const checkout::StoreConfigState state = module_->SelectedStoreConfig();
  if (state == checkout::StoreConfigState::kHeld) return {};
  const bool fetching = state == checkout::StoreConfigState::kFetching;
  const std::string title = noSaleForStoreText();
  // The same text and a button of one size in both states, so that the
  // register does not move under the cashier's tap on Try again.
  auto retryButton = [&](toolkit::Context& r) {
    return components::GhostButton(r, theme, storeConfigRetryBtn_, fetching ? "Checking…" : "Try again");
  };
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& b) {
    return components::StatusBanner(
        b, theme, fetching ? components::ToneInfo : components::ToneWarning,
        {.Title = title,
         .Message = "It has no store configuration for this store, so its tax and receipt details are unknown "
                    "here. Try again once the till is online, or sign in to this till's own store.",
         .Trailing = retryButton});
  });
}

}  // namespace qb::register_panel
