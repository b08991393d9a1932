// The pieces the cart's line forms share: the compact line and its text
// block, the quantity box with its in-place editor, and the step buttons.
#include <string_view>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/panels/sale_texts/cart_texts.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {
namespace {

// The captioned box: wide and high enough for a caption above the figure and a hint below it.
constexpr float kQtyBoxWidthDp = 144;
constexpr float kQtyBoxMinHeightDp = 80;
// Side of the step buttons next to the captioned box; the compact row uses the smaller one below.
constexpr float kStepButtonDp = 56;
// The figure alone: room for "999.5" at the figure's size, a target high.
constexpr float kQtyFigureBoxWidthDp = 72;
// Also the least height of the figure box, so that box and buttons match in a compact row.
constexpr float kCompactStepButtonDp = 44;
// The quantity figure keeps its size whatever the theme's text size.
constexpr float kQtyFigureSp = 22;
constexpr float kQtyHintSp = 11;
// Shown by both forms: inside the captioned box, and under the price in a compact line.
constexpr std::string_view kFractionsHint = "Decimals OK · e.g. 0.5";

}  // namespace

// One row: what the line is, its quantity between the steps, and Remove.
toolkit::Dimensions CheckoutPanel::layoutCompactCartItem(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                         const checkout::CartItem& line, const CartLineTexts& texts, int index) {
  // Takes the full width offered, so the stripe runs across the whole pane and not only behind the
  // content.
  ctx.constraints.min.x = ctx.constraints.max.x;
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    // Every second row is tinted, starting with index 0. The index is the line's place, so the
    // stripes stay regular after a delete.
    if (index % 2 == 0) toolkit::Fill(u, toolkit::Rect::FromSize({}, size), components::P(theme).SurfaceSubtle);
  };
  auto quantity = [&](toolkit::Context& c) {
    return toolkit::Inset{.left = 8}.Layout(c, [&](toolkit::Context& q) {
      return layoutQuantityControls(q, theme, line, texts, index, QuantityBlock::kFigure);
    });
  };
  return components::LayoutOver(ctx, under, [&](toolkit::Context& content) {
    return toolkit::Inset{.top = 8, .right = 4, .bottom = 8, .left = 4}.Layout(content, [&](toolkit::Context& row) {
      // The info takes what the quantity block and Remove leave over. In a narrow pane the text
      // gives way, and the controls keep their size.
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          row, {toolkit::Flexed(1, [&](toolkit::Context& t) { return layoutCompactCartInfo(t, theme, line, texts); }),
                toolkit::Rigid(quantity),
                toolkit::Rigid([&](toolkit::Context& r) { return layoutRemoveButton(r, theme, index); })});
    });
  });
}

// Stacks name, options, price and, for fractional lines, the hint. The price text arrives ready in
// `texts`, so it is not formatted again on each frame.
toolkit::Dimensions CheckoutPanel::layoutCompactCartInfo(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                         const checkout::CartItem& line, const CartLineTexts& texts) {
  const components::Palette& palette = components::P(theme);
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid([&](toolkit::Context& t) { return sale_texts::CartLineName(t, theme, line); }),
            toolkit::Rigid([&](toolkit::Context& t) { return sale_texts::CartLineOptions(t, theme, line); }),
            toolkit::Rigid([&](toolkit::Context& t) {
              return toolkit::Inset{.top = 4}.Layout(t, [&](toolkit::Context& p) {
                return sale_texts::CartLabel(p, theme, toolkit::FontStack::kMono, 14, toolkit::Weight::kSemiBold,
                                             palette.TextSecondary, texts.compactPrice);
              });
            }),
            // The quantity box has no room for its hint; a line that takes
            // decimals, the exception, says so here.
            toolkit::Rigid([&](toolkit::Context& t) {
              // A zero size keeps the child in the column without taking any height.
              if (!line.AllowFractions) return toolkit::Dimensions{};
              return toolkit::Inset{.top = 2}.Layout(t, [&](toolkit::Context& h) {
                return toolkit::LayoutLabel(h, theme, {.sizeSp = kQtyHintSp, .color = palette.TextSecondary},
                                            kFractionsHint);
              });
            })});
}

// Draws the quantity as a tappable box or, for the line being edited, as the editor in place. The
// editor's events are handled before anything is drawn, so the frame that receives Enter already
// shows the box in display mode. The block form chooses between the bare figure and the one with
// caption and hint.
toolkit::Dimensions CheckoutPanel::layoutQuantityValue(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                       const checkout::CartItem& line, const CartLineTexts& texts, int index,
                                                       QuantityBlock block) {
  // Editors are sized by sizeCartButtons apart from the drawing, so the index is checked before it
  // is used.
  const bool hasEditor = index >= 0 && static_cast<std::size_t>(index) < cartQtyEditors_.size();
  bool editing = hasEditor && editingQtyIdx_ == index;
  if (editing) {
    toolkit::Editor& editor = *cartQtyEditors_[static_cast<std::size_t>(index)];
    // Set here on each frame of the edit, because sizeCartButtons builds the editors without it.
    // Without it Enter would not be asked to submit.
    editor.SetSubmitOnEnter(true);
    for (const toolkit::EditorEvent& event : editor.Events(ctx)) {
      if (event.kind == toolkit::EditorEvent::Kind::kChange) {
        // The lines are read from the cart anew for each event, as an earlier event of the same
        // frame may have changed them.
        liveApplyQtyEdit(module_->Cart()->Items());
        continue;
      }
      if (event.kind != toolkit::EditorEvent::Kind::kSubmit) continue;
      // The commit closes the edit in the panel, but `editing` was taken before it and has to
      // follow. Any events left belong to an edit that is over, so the loop ends.
      commitQtyEdit(module_->Cart()->Items());
      editing = false;
      break;
    }
  }
  const components::Palette& palette = components::P(theme);
  auto value = [&](toolkit::Context& c) {
    // Full width, so that centred text has the whole box to be centred in.
    c.constraints.min.x = c.constraints.max.x;
    if (editing) {
      toolkit::EditorStyle style =
          toolkit::DefaultEditorStyle(theme, cartQtyEditors_[static_cast<std::size_t>(index)].get());
      // Same font, weight and size as the label below, so the figure does not jump when the box
      // turns into an editor.
      style.stack = toolkit::FontStack::kMono;
      style.weight = toolkit::Weight::kBold;
      style.sizeSp = kQtyFigureSp;
      return style.editor->Layout(c, style);
    }
    return toolkit::LayoutLabel(c, theme,
                                {.stack = toolkit::FontStack::kMono,
                                 .weight = toolkit::Weight::kBold,
                                 .sizeSp = kQtyFigureSp,
                                 .color = theme.palette.fg,
                                 .align = toolkit::TextAlign::kMiddle},
                                texts.quantity);
  };
  auto box = [&](toolkit::Context& c) {
    const bool captioned = block == QuantityBlock::kCaptioned;
    // Least and greatest width are set alike, so the step buttons beside the box stay put as the
    // figure grows from "1" to "999.5".
    c.constraints.min.x = c.constraints.max.x = c.Dp(captioned ? kQtyBoxWidthDp : kQtyFigureBoxWidthDp);
    // Keeps a larger height asked for by the caller; the constant is only the floor.
    c.constraints.min.y = std::max(c.constraints.min.y, c.Dp(captioned ? kQtyBoxMinHeightDp : kCompactStepButtonDp));
    auto under = [](toolkit::Context& u, toolkit::Point size) {
      const float radius = static_cast<float>(u.Dp(8));
      toolkit::Ring(u, toolkit::Rect::FromSize({}, size), radius, static_cast<float>(u.Dp(1)),
                    components::BrandPrimary);
    };
    return components::LayoutOver(c, under, [&](toolkit::Context& content) {
      // The figure form has no room for words, so the value stands alone in the middle of the box.
      if (!captioned) {
        return toolkit::Inset{.right = 6, .left = 6}.Layout(
            content, [&](toolkit::Context& f) { return toolkit::Center(f, value); });
      }
      return toolkit::Inset::Uniform(8).Layout(content, [&](toolkit::Context& col) {
        col.constraints.min.x = col.constraints.max.x;
        return toolkit::Flex{.axis = toolkit::Axis::kVertical,
                             .spacing = toolkit::Spacing::kEvenly,
                             .alignment = toolkit::Alignment::kMiddle}
            .Layout(col, {toolkit::Rigid([&](toolkit::Context& t) {
                            // The word "Edit" invites a tap, so it is dropped once the editor is
                            // open.
                            return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 12,
                                                         toolkit::Weight::kNormal, components::BrandPrimary,
                                                         editing ? "Quantity" : "Quantity · Edit");
                          }),
                          toolkit::Rigid([&](toolkit::Context& v) {
                            return toolkit::Inset{.top = 4, .bottom = 4}.Layout(v, value);
                          }),
                          toolkit::Rigid([&](toolkit::Context& t) {
                            // Says beforehand which rule quantityAllowed will apply to the typed
                            // text.
                            return toolkit::LayoutLabel(
                                t, theme,
                                {.sizeSp = kQtyHintSp, .color = palette.TextSecondary},
                                line.AllowFractions ? kFractionsHint : "Whole numbers only");
                          })});
      });
    });
  };
  // The open editor is drawn without the button around it. A click there would otherwise count as
  // a tap on the box, and openQtyEditor would overwrite the typed text with the line's quantity.
  if (editing) return box(ctx);
  toolkit::Clickable* button = cartQtyBtns_.At(index);
  // Without a button for this index the box takes no space in this frame.
  if (button == nullptr) return {};
  // The figure form draws no caption, so the words go to the clickable instead; the captioned form
  // already shows them.
  return components::PointerClickable(ctx, *button, box, block == QuantityBlock::kFigure ? "Quantity · Edit" : "");
}

// Draws one square step button. Whether it is disabled is the caller's decision; the drawing and
// the click area both follow it.
toolkit::Dimensions CheckoutPanel::layoutCartQtyButton(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                       toolkit::Clickable* button, std::string_view label,
                                                       bool disabled, QuantityBlock block) {
  if (button == nullptr) return {};
  const components::Palette& palette = components::P(theme);
  auto square = [&](toolkit::Context& c) {
    const int side = c.Dp(block == QuantityBlock::kCaptioned ? kStepButtonDp : kCompactStepButtonDp);
    // A disabled button ignores the pointer, so it does not light up as if it could be pressed.
    const bool hovered = !disabled && button->Hovered();
    const float radius = static_cast<float>(c.Dp(8));
    // The border is two fills: the full square in the border colour, then one a pixel smaller on
    // each side on top. The inner radius is one less, so the rim stays even around the corners.
    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, {side, side}), radius, palette.Border);
    toolkit::FillRounded(c, {1, 1, side - 1, side - 1}, radius - 1,
                         hovered ? components::RowHoverBg(theme) : palette.Surface);
    const toolkit::Color color = disabled  ? components::MulAlpha(palette.TextSecondary, 96)
                                 : hovered ? theme.palette.fg
                                           : palette.TextSecondary;
    // The exact size is set on a copy of the context, so the label is centred in the square while
    // the caller's constraints stay as they were.
    toolkit::Context text = c;
    text.constraints = toolkit::Constraints::Exact({side, side});
    toolkit::Center(text, [&](toolkit::Context& t) {
      return sale_texts::CartLabel(t, theme, toolkit::FontStack::kDefault, 16, toolkit::Weight::kMedium, color, label);
    });
    return toolkit::Dimensions{.size = {side, side}};
  };
  // Drawn without a clickable, so a disabled button has no click area at all: at a quantity of 1
  // there is no minus to hit.
  if (disabled) return square(ctx);
  return components::PointerClickable(ctx, *button, square);
}

}  // namespace qb::register_panel
