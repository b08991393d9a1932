/*
 * Keeps a number and the text of its editor in step while both can change. In each frame the
 * button clicks come first, then the typing, then, without focus, the settling of the text, and
 * last the drawing. Where text and Value differ, settling takes the text as the newer one, so code
 * that sets Value must also rewrite the text or the old number comes back as a change.
 */
#include "internal/ui/components/inputs/stepper.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "internal/ui/components/clickables.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {

using toolkit::Constraints;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::EditorEvent;

namespace {

// The whole text must be one number that fits an int: "007" reads as 7, while an empty text, "12a"
// or an overflow gives nothing.
std::optional<int> ReadNumber(std::string_view text) {
  int n = 0;
  auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (err != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return n;
}

struct ButtonColours {
  toolkit::Color fill;
  toolkit::Color label;
};

ButtonColours StepColours(const Theme& theme, bool disabled) {
  if (IsDark(theme)) return {disabled ? Rgb(0x18181B) : Rgb(0x27272A), disabled ? Rgb(0x52525B) : theme.palette.fg};
  return {disabled ? Rgb(0xF1F5F9) : Rgb(0xE2E8F0), disabled ? Rgb(0xCBD5E1) : theme.palette.fg};
}

}  // namespace

void Stepper::setEditorText() { editor.SetText(std::to_string(Value)); }

// Before the first Layout only Value is stored; Layout sets the editor up and fills it from Value.
void Stepper::SetValue(int value) {
  Value = value;
  if (editorInit) setEditorText();
}

void Stepper::syncEditor() {
  // The editor shows the value already: a value set outside the bounds is
  // shown as it is; only a typed number is brought within them.
  if (editor.Text() == std::to_string(Value)) return;
  if (std::optional<int> n = ReadNumber(editor.Text())) {
    // std::clamp needs its upper bound not below the lower one; with Max below Min the result is
    // Min.
    const int clamped = std::clamp(*n, Min, std::max(Min, Max));
    if (clamped != Value) {
      Value = clamped;
      changed = true;
    }
  }
  // Also restores a text that gave no new value: an emptied editor shows Value again, and "007"
  // becomes "7".
  if (editor.Text() != std::to_string(Value)) setEditorText();
}

Dimensions Stepper::Layout(Context& ctx, const Theme& theme) {
  changed = false;
  if (!editorInit) {
    editor.SetSingleLine(true);
    editor.SetSubmitOnEnter(true);
    editor.SetMaxLength(4);
    editor.SetFilter("0123456789");
    editor.SetInputKind(toolkit::InputKind::kNumber);
    editor.SetAlignment(toolkit::TextAlign::kMiddle);
    setEditorText();
    editorInit = true;
  }
  // Clicked is asked before the bound, so it is called in every frame, also at the limit. The step
  // starts from Value and replaces any unfinished typing.
  if (minus.Clicked(ctx) && Value > Min) {
    --Value;
    changed = true;
    setEditorText();
  }
  if (plus.Clicked(ctx) && Value < Max) {
    ++Value;
    changed = true;
    setEditorText();
  }
  for (const EditorEvent& e : editor.Events(ctx)) {
    if (e.kind == EditorEvent::Kind::kSubmit) {
      syncEditor();
      continue;
    }
    // While typing, only a number within the bounds is applied, and the text is left alone so that
    // typing can go on. With 1 to 16, "2" sets 2 at once; "20" leaves it at 2 until Enter or the
    // loss of focus makes it 16.
    std::optional<int> n = ReadNumber(editor.Text());
    if (n && *n >= Min && *n <= Max && *n != Value) {
      Value = *n;
      changed = true;
    }
  }
  // A disabled context counts as a loss of focus, so a half-typed number does not stay on show.
  if (!ctx.source.Enabled() || !editor.Focused(ctx)) syncEditor();

  const toolkit::EditorStyle style = toolkit::DefaultEditorStyle(theme, &editor);
  return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
      ctx, {toolkit::Rigid([&](Context& c) { return stepButton(c, theme, minus, "\u2212", Value <= Min); }),
            toolkit::Rigid([&](Context& c) {
              const int w = c.Dp(52);
              const int h = c.Dp(36);
              return toolkit::Inset{.right = 6, .left = 6}.Layout(c, [&](Context& ec) {
                // The number takes taps over the buttons' height, not only on its line.
                ec.constraints = {{w, h}, {w, std::max(h, ec.constraints.max.y)}};
                const Dimensions d = toolkit::Center(ec, [&](Context& lc) {
                  // The minimum height is dropped so that the editor keeps its own height and
                  // Center can place it in the middle of the box.
                  lc.constraints = {{w, 0}, {w, lc.constraints.max.y}};
                  return editor.Layout(lc, style);
                });
                // Registered under the editor's own address, so that presses anywhere in the box
                // go to the editor.
                toolkit::AddInputArea(ec, &editor, toolkit::Rect::FromSize({}, d.size));
                return d;
              });
            }),
            toolkit::Rigid([&](Context& c) { return stepButton(c, theme, plus, "+", Value >= Max); })});
}

// Disabled is a look only: the bound tests in Layout make a click on it
// change nothing.
Dimensions Stepper::stepButton(Context& ctx, const Theme& theme, toolkit::Clickable& click, std::string_view label,
                               bool disabled) {
  const ButtonColours colours = StepColours(theme, disabled);
  return PointerClickable(ctx, click, [&](Context& c) {
    const int s = c.Dp(36);
    // The exact size makes Center work on the full square, so the sign sits in its middle whatever
    // the text size.
    c.constraints = Constraints::Exact({s, s});
    toolkit::FillRounded(c, toolkit::Rect::FromSize({}, {s, s}), static_cast<float>(c.Dp(8)), colours.fill);
    toolkit::Center(c, [&](Context& lc) {
      return toolkit::LayoutLabel(lc, theme, {.sizeSp = theme.textSize, .color = colours.label}, label);
    });
    return Dimensions{{s, s}};
  });
}

}  // namespace qb::components
