/*
 * Draws a labelled text input as a caption, a bordered box and an error line, after handling the
 * editor's pending events. TextField::Layout settles the style and hands the three parts to
 * FieldColumn; the middle one goes through borderedEditor, which BorderedEditor also uses without
 * side widgets. The box's content is laid out first and the ring painted beneath it afterwards, so
 * the ring fits the height that the content takes.
 */
#include "internal/ui/components/inputs/text_field.h"

#include <algorithm>

#include "internal/ui/components/color.h"
#include "internal/ui/components/inputs/field_parts.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::EditorEvent;

Dimensions TextField::Layout(Context& ctx, const Theme& theme) {
  // Set again on each layout, so an owner can't turn submitting off for a single-line editor; a
  // multi-line one keeps the owner's setting.
  if (Editor.SingleLine()) Editor.SetSubmitOnEnter(true);
  // Handled before Error is read below, so an error set by OnSubmit shows in this same frame.
  for (const EditorEvent& e : Editor.Events(ctx)) {
    if (e.kind == EditorEvent::Kind::kSubmit && OnSubmit) OnSubmit();
  }
  toolkit::EditorStyle style = toolkit::DefaultEditorStyle(theme, &Editor, Hint);
  style.stack = toolkit::FontStack::kBody;
  const bool invalid = !Error.empty();
  if (invalid) style.text = StatusDanger;
  return FieldColumn(
      ctx, [&](Context& c) { return FieldCaption(c, theme, Label, Required, toolkit::Weight::kMedium); },
      [&](Context& c) { return borderedEditor(c, theme, invalid, style, Leading, Trailing); },
      [&](Context& c) { return FieldError(c, theme, Error); });
}

Dimensions BorderedEditor(Context& ctx, const Theme& theme, bool invalid, const toolkit::EditorStyle& style) {
  return borderedEditor(ctx, theme, invalid, style, {}, {});
}

Dimensions borderedEditor(Context& ctx, const Theme& theme, bool invalid, const toolkit::EditorStyle& style,
                          const FieldWidget& leading, const FieldWidget& trailing) {
  // With input off, an editor that still holds the focus is drawn as unfocused.
  const bool focused = style.editor != nullptr && ctx.source.Enabled() && style.editor->Focused(ctx);
  // Pixels, not dp: the ring doesn't thicken with the density.
  const int ring = focused ? 2 : 1;
  // Invalid wins over focused for the colour, while the width still shows the focus.
  const toolkit::Color ringColor = invalid ? StatusDanger : focused ? BrandPrimary : P(theme).Border;
  const toolkit::Color fill = invalid ? MulAlpha(StatusDanger, 10) : P(theme).SurfaceSubtle;

  Context c = ctx;
  c.constraints.min.y = std::max(c.constraints.min.y, ctx.Dp(48));
  c.constraints.min.x = c.constraints.max.x;
  // Keeps max from falling below the raised min: at density 1, an offered height of 40 becomes 48.
  c.constraints.max.y = std::max(c.constraints.max.y, c.constraints.min.y);

  // The editor within `inset` takes the taps on that inset too, so that the
  // whole box reaches it.
  auto insetEditor = [&](Context& ec, toolkit::Inset inset) {
    if (style.editor == nullptr) return inset.Layout(ec, [](Context&) { return Dimensions{}; });
    // A copy, because the margin depends on this inset and density; the caller's style stays as it
    // was.
    toolkit::EditorStyle tappable = style;
    tappable.tapMargin = {ec.Dp(inset.top), ec.Dp(inset.right), ec.Dp(inset.bottom), ec.Dp(inset.left)};
    return inset.Layout(ec, [&](Context& e) { return style.editor->Layout(e, tappable); });
  };
  const bool widgets = leading || trailing;
  auto under = [&](Context& uc, toolkit::Point size) {
    PaintRingedBox(uc, size, uc.Dp(10), ring, ringColor, fill);
    // Beside and around the widgets the box still focuses the editor.
    if (widgets && style.editor != nullptr) toolkit::AddInputArea(uc, style.editor, toolkit::Rect::FromSize({}, size));
  };
  return LayoutOver(c, under, [&](Context& lc) {
    if (!widgets) return insetEditor(lc, {13, 14, 13, 14});
    // Read here because the row's children get constraints of their own.
    const int rowHeight = lc.constraints.min.y;
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        lc, {toolkit::Rigid([&](Context& w) {
               return leading ? toolkit::Inset{.left = 4}.Layout(w, leading) : Dimensions{};
             }),
             toolkit::Flexed(1, [&](Context& w) {
               // The editor spans the row's height, its text at the top.
               w.constraints.min.y = std::min(rowHeight, w.constraints.max.y);
               // With a leading widget 20 px wide at density 1, the text starts 4 + 20 + 8 = 32 px
               // inside the box.
               return insetEditor(w, {13, 4, 13, leading ? 8.0f : 14.0f});
             }),
             toolkit::Rigid([&](Context& w) {
               return trailing ? toolkit::Inset{.right = 4}.Layout(w, trailing) : Dimensions{};
             })});
  });
}

}  // namespace qb::components
