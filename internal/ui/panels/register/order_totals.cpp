// The money of the sale: the totals under the cart lines, and the order
// summary that takes the catalogue's place while a payment runs, with the
// cart's customer, its lines and the same totals over its item count; once
// the sale is placed, those of the sale as placed, since the cart is cleared.
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/rows.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {

// Lines without a currency leave the cart's empty, and the totals then use the store's; with that
// empty too, amounts appear as bare numbers.
std::string CheckoutPanel::displayCurrency(const CartFigures& cart) const {
  return cart.currency.empty() ? storeCurrency() : cart.currency;
}

// Draws figures worked out elsewhere and sums nothing itself, so cart and payable must describe
// the same sale or the rows will not add up. The order is subtotal, discount, taxes, total: 2,400
// less a 10 % discount of 240, plus 162 VAT, ends in 2,322.
toolkit::Dimensions CheckoutPanel::layoutTotals(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                const CartFigures& cart, const checkout::CartPayable& payable) {
  const std::string currency = displayCurrency(cart);
  const decimal::Decimal& discount = cart.discount;
  ctx.constraints.min.x = ctx.constraints.max.x;
  // Only taxes in payable.Exclusive get a row, one each, and an empty list draws nothing.
  auto taxRows = [&](toolkit::Context& r) {
    return components::LayoutColumn(r, payable.Exclusive.size(), [&](toolkit::Context& row, std::size_t i) {
      const checkout::PayableTax& tax = payable.Exclusive[i];
      // The view points into payable, which outlives this layout call, so no copy is needed.
      const std::string_view label = tax.Label.empty() ? std::string_view("Tax") : std::string_view(tax.Label);
      return toolkit::Inset{.top = 2}.Layout(row, [&](toolkit::Context& t) {
        return totalRow(t, theme, label, sale_texts::CartMoney(tax.Amount, currency), false);
      });
    });
  };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& r) {
              return totalRow(r, theme, "Subtotal", sale_texts::CartMoney(cart.subtotal, currency), false);
            }),
            toolkit::Rigid([&](toolkit::Context& r) {
              // The gap above the row sits inside the same branch, so a sale without a discount
              // leaves no blank space. The discount is held as a positive amount; the minus sign
              // is put in front of the formatted money, before any currency sign.
              if (discount.IsZero()) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 2}.Layout(r, [&](toolkit::Context& row) {
                // The cart's discount already holds the coupon's amount.
                return totalRow(row, theme, sale_texts::DiscountLabel(cart.coupon),
                                "\u2212" + sale_texts::CartMoney(discount, currency), false);
              });
            }),
            toolkit::Rigid(taxRows), toolkit::Rigid([&](toolkit::Context& r) {
              return toolkit::Inset{.top = 8}.Layout(r, [&](toolkit::Context& row) {
                // Taken from the payable amount and not from subtotal less discount, because taxes
                // charged on top are part of it.
                return totalRow(row, theme, "Total", sale_texts::CartMoney(payable.Amount, currency), true);
              });
            })});
}

// Puts the label at the left edge and the value at the right. Only the closing total is
// emphasised, which changes font, weight, label colour and value size together.
toolkit::Dimensions CheckoutPanel::totalRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                            std::string_view label, std::string_view value, bool emphasised) {
  const toolkit::FontStack stack = emphasised ? toolkit::FontStack::kHeading : toolkit::FontStack::kDefault;
  const toolkit::Weight weight = emphasised ? toolkit::Weight::kBold : toolkit::Weight::kNormal;
  // Spreading the two texts apart needs spare width: without a minimum equal to the maximum the
  // row could shrink to its content and the value would sit against its label.
  ctx.constraints.min.x = ctx.constraints.max.x;
  return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& l) {
              return sale_texts::CartLabel(l, theme, stack, 16, weight,
                                           emphasised ? theme.palette.fg : components::P(theme).TextSecondary, label);
            }),
            toolkit::Rigid([&](toolkit::Context& v) {
              // An emphasised value is larger than its label, 20 against 16, which is why the row
              // aligns its children on the middle.
              return sale_texts::CartLabel(v, theme, stack, emphasised ? 20 : 16, weight, theme.palette.fg, value);
            })});
}

// Chooses one source for the whole frame, the placed sale if there is one and else the live cart,
// then lays out title, customer, lines and totals from it.
toolkit::Dimensions CheckoutPanel::layoutOrderSummary(toolkit::Context& ctx, const toolkit::Theme& theme) {
  const std::optional<checkout::CartSnapshot> placed = paymentFlow_->placedSale();
  // The shared pointer keeps the figures alive for this call, since cart and lines below are
  // references into them.
  const std::shared_ptr<const CartFigures> figures =
      placed ? std::make_shared<const CartFigures>(CartFigures::Of(*placed)) : cartFigures_.Current();
  const CartFigures& cart = *figures;
  const CartLines& lines = cart.lines;
  // Must branch on the same condition as the figures; mixing the two would show the placed sale's
  // lines over the cleared cart's total.
  const checkout::CartPayable payable = placed ? module_->Payable(*placed) : module_->Payable();
  // The summary draws the cart's own line controls: their pools follow its lines.
  sizeCartButtons(lines.size());
  const components::Palette& palette = components::P(theme);
  const toolkit::Point size = ctx.constraints.max;
  // The list takes the free height, so the card reaches the bottom.
  toolkit::FillRounded(ctx, toolkit::Rect::FromSize({}, size), static_cast<float>(ctx.Dp(14)), palette.Surface);
  ctx.constraints.min = size;
  auto title = [&](toolkit::Context& c) {
    return sale_texts::CartLabel(c, theme, toolkit::FontStack::kHeading, 24, toolkit::Weight::kSemiBold,
                                 theme.palette.fg, "Order Summary");
  };
  auto subtitle = [&](toolkit::Context& c) {
    return toolkit::Inset{.top = 4, .bottom = 16}.Layout(c, [&](toolkit::Context& t) {
      // Once the sale is placed there is nothing left to review, so the wording changes with the
      // source.
      return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kNormal,
                                   palette.TextSecondary,
                                   placed ? "Items in this sale" : "Review items before placing order");
    });
  };
  // The lines as the cart pane draws them, with their controls disabled: the
  // sale under payment does not change. The list still scrolls.
  auto list = [&](toolkit::Context& c) {
    return summaryList_.Layout(c, theme, static_cast<int>(lines.size()), [&](toolkit::Context& e, int i) {
      // Disabling each entry's own context, not the one the list is laid out with, leaves the
      // list's scrolling input alone.
      toolkit::Context disabled = e.Disabled();
      const auto at = static_cast<std::size_t>(i);
      // lineTexts is read at the index of lines, so both must have an entry for each line.
      return layoutCartLine(disabled, theme, lines[at], cart.lineTexts[at], i);
    });
  };
  auto totals = [&](toolkit::Context& c) {
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& t) { return layoutTotals(t, theme, cart, payable); }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::Inset{.top = 4}.Layout(t, [&](toolkit::Context& n) {
                return sale_texts::CartLabel(n, theme, toolkit::FontStack::kDefault, 12, toolkit::Weight::kNormal,
                                             palette.TextTertiary,
                                             sale_texts::ItemCountText(cart.quantityText));
              });
            })});
  };
  toolkit::Inset{.top = 24, .right = 24, .bottom = 20, .left = 24}.Layout(ctx, [&](toolkit::Context& c) {
    // Minimum equal to maximum makes the column fill the card. The rigid parts take their height
    // first and the flexed list gets the rest, so a long cart scrolls instead of pushing the
    // totals out.
    c.constraints.min = c.constraints.max;
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid(title), toolkit::Rigid(subtitle),
            toolkit::Rigid([&](toolkit::Context& b) { return layoutSummaryCustomer(b, theme, cart); }),
            toolkit::Flexed(1, list),
            toolkit::Rigid([&](toolkit::Context& d) {
              return toolkit::Inset{.top = 12, .bottom = 12}.Layout(
                  d, [&](toolkit::Context& rule) { return components::Divider(rule, theme); });
            }),
            toolkit::Rigid(totals)});
  });
  // Reports the full area whatever the content measured, matching the background painted above.
  return {.size = size};
}

// Without a customer it returns zero size before the bottom inset is applied, so the list moves up
// with no gap left behind.
toolkit::Dimensions CheckoutPanel::layoutSummaryCustomer(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                         const CartFigures& cart) {
  const std::optional<checkout::Customer>& customer = cart.customer;
  if (!customer) return {};
  std::string text = "Customer: " + customer->Name;
  // The separator is added together with the phone, so a customer without one does not end in a
  // dangling dot.
  if (!customer->Phone.empty()) text += " · " + customer->Phone;
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    toolkit::FillRounded(u, toolkit::Rect::FromSize({}, size), static_cast<float>(u.Dp(8)),
                         components::P(theme).SurfaceSubtle);
  };
  // Drops any minimum width from the column, so the tinted box hugs its text instead of stretching
  // across the card.
  ctx.constraints.min.x = 0;
  return toolkit::Inset{.bottom = 12}.Layout(ctx, [&](toolkit::Context& c) {
    return components::LayoutOver(c, under, [&](toolkit::Context& box) {
      return toolkit::Inset{.top = 10, .right = 12, .bottom = 10, .left = 12}.Layout(box, [&](toolkit::Context& t) {
        return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kNormal,
                                     theme.palette.fg, text);
      });
    });
  });
}

}  // namespace qb::register_panel
