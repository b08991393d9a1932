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
  checkout::Cart& cart = *module_->Cart();
  CartLines lines = cart.Items();
  // A step on any line ends the open edit with what it holds, then steps the
  // line as the edit left it.
  for (auto [pool, delta] : {std::pair{&cartIncBtns_, 1}, std::pair{&cartDecBtns_, -1}}) {
    const int clicked = firstClicked(*pool, lines, ctx);
    if (clicked < 0) continue;
    if (editingQtyIdx_ >= 0) {
      commitQtyEdit(lines);
      lines = cart.Items();
      if (static_cast<std::size_t>(clicked) >= lines.size()) return;
    }
    incrementCartItem(delta, lines[static_cast<std::size_t>(clicked)]);
    syncCartButtons();
    window_.RequestRedraw();
    return;
  }
  if (const int clicked = firstClicked(cartDelBtns_, lines, ctx); clicked >= 0) {
    deleteCartLine(lines[static_cast<std::size_t>(clicked)], lines.size());
    return;
  }
  for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
    toolkit::Clickable* button = cartQtyBtns_.At(i);
    if (button == nullptr || !button->Clicked(ctx)) continue;
    openQtyEditor(ctx, i, lines[static_cast<std::size_t>(i)]);
  }
}

}  // namespace qb::register_panel
