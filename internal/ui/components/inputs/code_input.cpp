/*
 * Runs an entry row where a single text editor holds the code and painted cells mirror it. Each
 * layout sets the editor up, works through its events, calling the owner's callback for a complete
 * code or Enter, and then draws caption, cells and error. Because events come first, changes made
 * by the callback show in the same frame.
 */
#include "internal/ui/components/inputs/code_input.h"

#include <algorithm>
#include <vector>

#include "internal/ui/components/color.h"
#include "internal/ui/components/inputs/field_parts.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/utf8.h"

namespace qb::components {

using toolkit::Constraints;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::EditorEvent;
using toolkit::Point;

namespace {

// Each character upper-cased on its own (its simple mapping), so a typed
// character always fills exactly one cell.
std::vector<std::string> CellTexts(std::string_view text) {
  const std::string upper = utf8::UpperEachRune(text);
  std::vector<std::string> cells;
  // Cut by the widths in the upper-cased string, since a capital can take another number of bytes
  // than its small letter.
  for (std::size_t i = 0; i < upper.size();) {
    const std::size_t width = utf8::DecodeRune(upper, i).width;
    cells.emplace_back(upper.substr(i, width));
    i += width;
  }
  return cells;
}

int CountRunes(std::string_view text) {
  int n = 0;
  // NextRune moves i on, so n counts characters, not bytes: "éüß1" is 7 bytes but 4 characters.
  for (std::size_t i = 0; i < text.size(); ++n) utf8::NextRune(text, i);
  return n;
}

}  // namespace

void CodeInput::Clear() {
  Editor.SetText("");
  Error.clear();
  // Without this, the same code typed again after clearing would not be submitted.
  lastSubmitted.clear();
}

Dimensions CodeInput::Layout(Context& ctx, const Theme& theme) {
  // Written back to the field, so the rest of the layout, which divides by Length, sees at least
  // 1.
  if (Length < 1) Length = 6;
  Editor.SetSingleLine(true);
  Editor.SetSubmitOnEnter(true);
  Editor.SetMaxLength(Length);
  for (const EditorEvent& e : Editor.Events(ctx)) {
    if (!OnSubmit) continue;
    if (e.kind == EditorEvent::Kind::kSubmit) {
      // Enter submits a partial code too, also while Disabled, and leaves lastSubmitted as it is.
      OnSubmit();
    } else if (e.kind == EditorEvent::Kind::kChange && !Disabled && CountRunes(Editor.Text()) == Length && Editor.Text() != lastSubmitted) {
      // Only the latest code is held: deleting the last character of a1b2c3 and typing 3 again
      // does not submit, while typing 4 submits a1b2c4.
      lastSubmitted = Editor.Text();
      OnSubmit();
    }
  }
  return FieldColumn(
      ctx, [&](Context& c) { return FieldCaption(c, theme, Label, Required, toolkit::Weight::kMedium); },
      [&](Context& c) { return layoutCells(c, theme); }, [&](Context& c) { return FieldError(c, theme, Error); });
}

Dimensions CodeInput::layoutCells(Context& ctx, const Theme& theme) {
  const std::vector<std::string> cells = CellTexts(Editor.Text());
  const int typed = static_cast<int>(cells.size());
  const int gap = ctx.Dp(10);
  // At 360 px and density 1, (360 - 50) / 6 gives 51 px cells and leaves 4 px over; a row too
  // narrow for its gaps gets width 0, not a negative one.
  const int w = std::max((ctx.constraints.max.x - (Length - 1) * gap) / Length, 0);
  const int h = std::min(w, ctx.Dp(64));
  const Point row{(Length - 1) * gap + Length * w, h};
  const bool invalid = !Error.empty();
  const toolkit::Color border = invalid ? StatusDanger : P(theme).Border;
  const toolkit::Color fill = invalid ? MulAlpha(StatusDanger, 10) : P(theme).SurfaceSubtle;

  for (int j = 0; j < Length; ++j) {
    toolkit::Place(ctx, Constraints::Exact({w, h}), {j * (w + gap), 0}, [&](Context& c) {
      // A full code has no next cell. The highlight wins over the error border.
      const bool next = j == typed && typed < Length;
      PaintRingedBox(c, {w, h}, c.Dp(10), 1, next ? BrandPrimary : border, fill);
      if (j < typed) {
        toolkit::Align(c, toolkit::Direction::kCenter, [&](Context& lc) {
          return toolkit::LayoutLabel(lc, theme,
                                      {.stack = toolkit::FontStack::kHeading,
                                       .weight = toolkit::Weight::kSemiBold,
                                       .sizeSp = theme.textSize * 34 / 16,
                                       .color = theme.palette.fg},
                                      cells[static_cast<std::size_t>(j)]);
        });
      }
      return Dimensions{{w, h}};
    });
  }
  // The editor lies invisibly over the row: it takes the clicks and typing.
  toolkit::EditorStyle style = toolkit::DefaultEditorStyle(theme, &Editor);
  // The cells already show the characters, so the editor's own colours are cleared; it is placed
  // after them to lie on top.
  style.text = style.hintColor = style.selection = {};
  toolkit::Place(ctx, Constraints::Exact(row), {}, [&](Context& c) { return Editor.Layout(c, style); });
  return {ctx.constraints.Constrain(row)};
}

}  // namespace qb::components
