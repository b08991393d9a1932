// The cart lines' input of a frame: plus and minus (committing an open
// quantity edit first), deletes and taps on the quantity boxes.
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/panels/register/checkout_panel.h"

namespace qb::register_panel {
namespace {

// The first line of `lines` whose button in `pool` was clicked; -1 for none.
int firstClicked(screen_kit::ClickablePool& pool, const std::vector<checkout::CartItem>& lines,
                 const toolkit::Context& ctx) {
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    toolkit::Clickable* button = pool.At(i);
    if (button != nullptr && button->Clicked(ctx)) return i;
  }
  return -1;
}

}  // namespace

void CheckoutPanel::handleCartLineEvents(toolkit::Context& ctx) {
  // Held while the lines are read: the cart may change under them.
  std::shared_ptr<const CartFigures> figures = cartFigures_.Current();
  // A step on any line ends the open edit with what it holds, then steps the
  // line as the edit left it.
  for (auto [pool, delta] : {std::pair{&cartIncBtns_, 1}, std::pair{&cartDecBtns_, -1}}) {
    const int clicked = firstClicked(*pool, figures->lines, ctx);
    if (clicked < 0) continue;
    if (editingQtyIdx_ >= 0) {
      commitQtyEdit(figures->lines);
      figures = cartFigures_.Current();
      if (static_cast<std::size_t>(clicked) >= figures->lines.size()) return;
    }
    incrementCartItem(delta, figures->lines[static_cast<std::size_t>(clicked)]);
    syncCartButtons();
    window_.RequestRedraw();
    return;
  }
  if (const int clicked = firstClicked(cartDelBtns_, figures->lines, ctx); clicked >= 0) {
    deleteCartLine(figures->lines[static_cast<std::size_t>(clicked)], figures->lines.size());
    return;
  }
  for (int i = 0; i < static_cast<int>(figures->lines.size()); ++i) {
    toolkit::Clickable* button = cartQtyBtns_.At(i);
    if (button == nullptr || !button->Clicked(ctx)) continue;
    openQtyEditor(ctx, i, figures->lines[static_cast<std::size_t>(i)]);
  }
}

}  // namespace qb::register_panel
