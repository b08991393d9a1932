// The strip above the register that says how the sales a restart found sent
// but unsettled ended, with Dismiss once every one is known.
#include <string>

#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/orders/sale_settler.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::register_panel {

toolkit::Dimensions CheckoutPanel::layoutSettleNotice(toolkit::Context& ctx, const toolkit::Theme& theme) {
  while (settleDismissBtn_.Clicked(ctx)) {
    inBackground(tasks_, "dismissLastSales",
                 [module = module_] { module->DismissLastSalesNotice(qb::Context::Background()); });
  }
  const std::optional<checkout::SettleNotice> notice = module_->LastSalesNotice();
  if (!notice) return {};
  // Almost always one sale: the register places one at a time.
  std::string lines;
  for (const std::string& line : notice->Lines) lines += (lines.empty() ? "" : " · ") + line;
  auto dismissButton = [&](toolkit::Context& d) {
    return components::GhostButton(d, theme, settleDismissBtn_, "Dismiss");
  };
  std::optional<toolkit::Widget> dismiss;
  if (notice->Settled) dismiss = dismissButton;  // a widget refers to the lambda, which must outlive it
  return toolkit::Inset{.bottom = 8}.Layout(ctx, [&](toolkit::Context& b) {
    return components::StatusBanner(b, theme, notice->Settled ? components::ToneSuccess : components::ToneInfo,
                                    {.Title = lines, .Message = {}, .Trailing = std::move(dismiss)});
  });
}

}  // namespace qb::register_panel
