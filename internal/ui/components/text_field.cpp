/*
 * Lays out a text field as a caption, a bordered editor and an error text. Layout first handles
 * the editor's events, then chooses the style from Error and passes it to borderedEditor, which
 * derives the ring and fill from validity and focus. BorderedEditor gives the same box without
 * leading or trailing widgets.
 */
#include "internal/ui/components/text_field.h"

#include <algorithm>

#include "internal/ui/components/color.h"
#include "internal/ui/components/field_parts.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/layout.h"

namespace qb::components {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::EditorEvent;

Dimensions TextField::Layout(Context& ctx, const Theme& theme) {
  if (Editor.SingleLine()) Editor.SetSubmitOnEnter(true);
  for (const EditorEvent& e : Editor.Events(ctx)) {
    // Error is read after this loop, so an OnSubmit that sets it changes the look of this same
    // frame.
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
  // The null test comes first because a style may carry no editor; a disabled field never shows as
  // focused.
  const bool focused = style.editor != nullptr && ctx.source.Enabled() && style.editor->Focused(ctx);
  const int ring = focused ? 2 : 1;
  // Invalid wins over focused for the colour, but the ring width still shows the focus.
  const toolkit::Color ringColor = invalid ? StatusDanger : focused ? BrandPrimary : P(theme).Border;
  const toolkit::Color fill = invalid ? MulAlpha(StatusDanger, 10) : P(theme).SurfaceSubtle;

  Context c = ctx;
  // The box is at least 48 dp high and takes the full width offered. The maximum height is then
  // raised to the minimum if needed: at density 1 a maximum of 30 becomes 48, so the constraints
  // never contradict each other.
  c.constraints.min.y = std::max(c.constraints.min.y, ctx.Dp(48));
  c.constraints.min.x = c.constraints.max.x;
  c.constraints.max.y = std::max(c.constraints.max.y, c.constraints.min.y);

  auto editor = [&](Context& ec) { return style.editor != nullptr ? style.editor->Layout(ec, style) : Dimensions{}; };
  auto under = [&](Context& uc, toolkit::Point size) {
    PaintRingedBox(uc, size, uc.Dp(10), ring, ringColor, fill);
  };
  return LayoutOver(c, under, [&](Context& lc) {
    if (!leading && !trailing) return toolkit::Inset{13, 14, 13, 14}.Layout(lc, editor);
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        lc, {toolkit::Rigid([&](Context& w) {
               return leading ? toolkit::Inset{.left = 4}.Layout(w, leading) : Dimensions{};
             }),
             toolkit::Flexed(1, [&](Context& w) {
               // The last inset is 8 beside a leading widget and 14 without one, matching the
               // plain form above.
               return toolkit::Inset{13, 4, 13, leading ? 8.0f : 14.0f}.Layout(w, editor);
             }),
             toolkit::Rigid([&](Context& w) {
               return trailing ? toolkit::Inset{.right = 4}.Layout(w, trailing) : Dimensions{};
             })});
  });
}

}  // namespace qb::components
