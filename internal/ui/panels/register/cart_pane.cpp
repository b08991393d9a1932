// The cart pane: the card, its header with the item count, the list of lines
// or the empty state with the strips below it, and the full form of a line.
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/catalogue/product_thumbnail.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {
namespace {

// Narrower than this a line is drawn compact.
constexpr float kFullLineMinDp = 520;

// The stripe of even lines, counted in cart order.
void cartLineStripe(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Point size, int index) {
  if (index % 2 == 0) toolkit::Fill(ctx, toolkit::Rect::FromSize({}, size), components::P(theme).SurfaceSubtle);
}

}  // namespace

// Stacks the card's parts in one column. The line list is the only flexed child, so the rigid
// parts take their height first and the list gets whatever is left: a taller totals block shortens
// the list and never pushes the actions off the card. Header, lines, totals and actions all read
// the same figures, so a cart change during the frame cannot make them disagree.
toolkit::Dimensions CheckoutPanel::layoutCartPanel(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // One copy of the cart serves the whole frame.
  const std::shared_ptr<const CartFigures> figures = cartFigures_.Current();
  // Comes before any line is laid out, because the lines fetch their buttons by cart index.
  syncCartButtons();
  scheduleDeadlineRedraws(ctx);
  const components::Palette& palette = components::P(theme);
  const toolkit::Point size = ctx.constraints.max;
  const float radius = static_cast<float>(ctx.Dp(14));
  // The card over a rule of its own shape: 1 dp of it shows on the left.
  toolkit::FillRounded(ctx, toolkit::Rect::FromSize({}, size), radius, palette.Divider);
  // Only the left edge moves in. The top, right and bottom edges coincide with the shape beneath,
  // and the radius is the same, so the rule follows the rounded corners on the left and shows
  // nowhere else.
  toolkit::FillRounded(ctx, {ctx.Dp(1), 0, size.x, size.y}, radius, palette.Surface);

  // With the minimum raised to the maximum, the card's contents must fill the pane even when the
  // cart is empty.
  ctx.constraints.min = size;
  checkout::Cart& cart = *module_->Cart();
  // Read once and handed to both the totals and the actions, so the two work from the same amount
  // within a frame.
  const checkout::CartPayable payable = module_->Payable();
  toolkit::Inset{.top = 20, .right = 20, .bottom = 16, .left = 20}.Layout(ctx, [&](toolkit::Context& c) {
    // The insets have been taken off by now, so the column is stretched again to fill the space
    // between them.
    c.constraints.min = c.constraints.max;
    return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& h) {
              return toolkit::Inset{.bottom = 12}.Layout(h, [&](toolkit::Context& t) { return layoutCartHeader(t, theme, *figures); });
            }),
            toolkit::Rigid([&](toolkit::Context& t) { return layoutDraftTabBar(t, theme); }),
            toolkit::Flexed(1,
                            [&](toolkit::Context& l) {
                              const toolkit::Dimensions list = layoutCartLines(l, theme, *figures);
                              // Laid out after the list so that it paints over the lines, and
                              // given the whole area rather than the height the lines took. Only
                              // the list's dimensions are returned, so the flash takes no room in
                              // the column.
                              layoutActionFlash(l, theme, l.constraints.max);
                              return list;
                            }),
            toolkit::Rigid([&](toolkit::Context& s) { return layoutServiceTypePicker(s, theme, cart); }),
            toolkit::Rigid([&](toolkit::Context& d) {
              return toolkit::Inset{.top = 8, .bottom = 12}.Layout(
                  d, [&](toolkit::Context& rule) { return components::Divider(rule, theme); });
            }),
            toolkit::Rigid([&](toolkit::Context& t) { return layoutTotals(t, theme, *figures, payable); }),
            toolkit::Rigid([&](toolkit::Context& a) {
              return toolkit::Inset{.top = 12}.Layout(
                  a, [&](toolkit::Context& b) { return layoutCartActions(b, theme, *figures, payable); });
            })});
  });
  return {.size = size};
}

// The title is flexed and the pill rigid: the pill takes the width of its text, the title takes
// the rest, and the pill so ends up at the right edge.
toolkit::Dimensions CheckoutPanel::layoutCartHeader(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                    const CartFigures& figures) {
  auto title = [&](toolkit::Context& c) {
    return sale_texts::CartLabel(c, theme, toolkit::FontStack::kHeading, 20, toolkit::Weight::kBold, theme.palette.fg,
                                 "Cart");
  };
  auto pill = [&](toolkit::Context& c) {
    // An empty cart gives the pill no size, which hands its width to the title and keeps a count
    // of zero off the header.
    if (figures.lines.empty()) return toolkit::Dimensions{};
    // The count is the sum of the quantities, not the number of lines: a single line of 1.5 reads
    // "1.5 items", and two lines of 999 and 1 read "1,000 items".
    const std::string count = sale_texts::ItemCountText(figures.quantityText);
    auto under = [](toolkit::Context& u, toolkit::Point size) {
      toolkit::FillRounded(u, toolkit::Rect::FromSize({}, size), static_cast<float>(u.Dp(10)),
                           components::MulAlpha(components::BrandPrimary, 26));
    };
    // The background is painted at the size of the text plus its insets, so the pill widens with
    // the count.
    return components::LayoutOver(c, under, [&](toolkit::Context& p) {
      return toolkit::Inset{.top = 4, .right = 10, .bottom = 4, .left = 10}.Layout(p, [&](toolkit::Context& t) {
        return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 12, toolkit::Weight::kSemiBold,
                                     components::BrandPrimary, count);
      });
    });
  };
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Flexed(1, title), toolkit::Rigid(pill)});
}

// Gives either the two centred texts of the empty state or the scrolling list. The list asks for
// lines by index, and that index goes on down to the stripe and the line's buttons, so it has to
// remain the position in the cart and not the position on screen.
toolkit::Dimensions CheckoutPanel::layoutCartLines(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                   const CartFigures& cart) {
  if (cart.lines.empty()) {
    const toolkit::Color tertiary = components::P(theme).TextTertiary;
    // The texts are centred within the minimum size, so it is raised to the whole area; otherwise
    // they could sit at its top left.
    ctx.constraints.min = ctx.constraints.max;
    return toolkit::Center(ctx, [&](toolkit::Context& c) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
          c, {toolkit::Rigid([&](toolkit::Context& t) {
                return sale_texts::CartLabel(t, theme, toolkit::FontStack::kHeading, 16, toolkit::Weight::kNormal,
                                             tertiary, "No items yet", toolkit::TextAlign::kMiddle);
              }),
              toolkit::Rigid([](toolkit::Context& g) { return sale_texts::CartGap(g, 4); }),
              toolkit::Rigid([&](toolkit::Context& t) {
                return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kNormal,
                                             tertiary, "Add products from the left", toolkit::TextAlign::kMiddle);
              })});
    });
  }
  return cartList_.Layout(ctx, theme, static_cast<int>(cart.lines.size()), [&](toolkit::Context& c, int i) {
    const auto at = static_cast<std::size_t>(i);
    // Lines and their prepared texts are matched by position alone and read without a bounds
    // check. The figures must therefore hold one entry of texts for each line, in the same order.
    return layoutCartLine(c, theme, cart.lines[at], cart.lineTexts[at], i);
  });
}

// The choice depends on the width offered to the line, not on the window. Both sides are compared
// in pixels, so the limit follows the screen's density, and a line of exactly 520 dp is drawn full
// while one of 519 dp is compact.
toolkit::Dimensions CheckoutPanel::layoutCartItem(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                  const checkout::CartItem& line, const CartLineTexts& texts, int index) {
  if (ctx.constraints.max.x < ctx.Dp(kFullLineMinDp)) return layoutCompactCartItem(ctx, theme, line, texts, index);
  return layoutFullCartItem(ctx, theme, line, texts, index);
}

toolkit::Dimensions CheckoutPanel::layoutFullCartItem(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                      const checkout::CartItem& line, const CartLineTexts& texts, int index) {
  // Forces the line to the full width, so that its stripe and bottom rule run from edge to edge
  // even when the name is short.
  ctx.constraints.min.x = ctx.constraints.max.x;
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    // The stripe goes down first. In the other order it would cover the rule at the bottom of each
    // even line.
    cartLineStripe(u, theme, size, index);
    toolkit::Fill(u, {0, size.y - u.Dp(1), size.x, size.y}, components::P(theme).Divider);
  };
  auto thumbnail = [&](toolkit::Context& c) {
    return toolkit::Inset{.right = 8}.Layout(c, [&](toolkit::Context& t) {
      return LayoutProductThumbnail(t, theme, *imgCache_, line.Name, line.ImageURL, 44);
    });
  };
  auto info = [&](toolkit::Context& c) { return layoutFullCartInfo(c, theme, line, texts); };
  auto controls = [&](toolkit::Context& c) {
    return toolkit::Inset{.right = 8, .left = 8}.Layout(
        c, [&](toolkit::Context& q) { return layoutQuantityControls(q, theme, line, texts, index); });
  };
  auto remove = [&](toolkit::Context& c) {
    return toolkit::Inset{.left = 8}.Layout(c, [&](toolkit::Context& r) { return layoutRemoveButton(r, theme, index); });
  };
  return components::LayoutOver(ctx, under, [&](toolkit::Context& content) {
    return toolkit::Inset{.top = 12, .right = 4, .bottom = 12, .left = 4}.Layout(content, [&](toolkit::Context& r) {
      // Thumbnail, quantity controls and Remove are rigid and the text is flexed, so a long name
      // is held to the width left over and cannot push the buttons out of the line.
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          r, {toolkit::Rigid(thumbnail), toolkit::Flexed(1, info), toolkit::Rigid(controls), toolkit::Rigid(remove)});
    });
  });
}

// Stacks name, options, unit price with quantity, and total. The last two arrive as finished text,
// so nothing is calculated here: 2 of a product at 1250.50 show "₦1,250.5 × 2" above "₦2,501".
toolkit::Dimensions CheckoutPanel::layoutFullCartInfo(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                      const checkout::CartItem& line, const CartLineTexts& texts) {
  const components::Palette& palette = components::P(theme);
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& t) { return sale_texts::CartLineName(t, theme, line); }),
            toolkit::Rigid([&](toolkit::Context& t) { return sale_texts::CartLineOptions(t, theme, line); }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::Inset{.top = 3}.Layout(t, [&](toolkit::Context& p) {
                return sale_texts::CartLabel(p, theme, toolkit::FontStack::kDefault, 14, toolkit::Weight::kNormal,
                                             palette.TextSecondary, texts.unitTimesQuantity);
              });
            }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::Inset{.top = 3}.Layout(t, [&](toolkit::Context& m) {
                return sale_texts::CartLabel(m, theme, toolkit::FontStack::kHeading, 16, toolkit::Weight::kBold,
                                             theme.palette.fg, texts.total);
              });
            })});
}

// Minus, value and plus share one `block`, so the three parts are drawn in the same form. The full
// line passes none and takes the default from the declaration.
toolkit::Dimensions CheckoutPanel::layoutQuantityControls(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                          const checkout::CartItem& line, const CartLineTexts& texts, int index,
                                                          QuantityBlock block) {
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& b) {
              // The label is the true minus sign, U+2212, rather than a hyphen. The flag after it
              // is set at a quantity of 1 or less: 1 and 0.5 set it, 1.5 does not. The plus button
              // passes false at any quantity.
              return layoutCartQtyButton(b, theme, cartDecBtns_.At(index), "\u2212",
                                         line.Quantity <= decimal::Decimal(1), block);
            }),
            toolkit::Rigid([&](toolkit::Context& q) {
              return toolkit::Inset{.right = 2, .left = 2}.Layout(
                  q, [&](toolkit::Context& v) { return layoutQuantityValue(v, theme, line, texts, index, block); });
            }),
            toolkit::Rigid([&](toolkit::Context& b) {
              return layoutCartQtyButton(b, theme, cartIncBtns_.At(index), "+", false, block);
            })});
}

toolkit::Dimensions CheckoutPanel::layoutRemoveButton(toolkit::Context& ctx, const toolkit::Theme& theme, int index) {
  toolkit::Clickable* button = cartDelBtns_.At(index);
  // There may be no button for this index. The line is then drawn without its Remove, which takes
  // no width, instead of following a null pointer.
  if (button == nullptr) return {};
  return components::DismissButton(ctx, theme, *button, "Remove item", true);
}

}  // namespace qb::register_panel
