/*
 * Draws the inputs scene as a grid, one input kind per row and one state per column. InputsScene
 * writes the captions, then goes through the columns, sets up a fresh widget for each row and
 * hands it to Cell, which places it through LayoutInState. Focus and disabling come from forced
 * input, while typed text, values and errors are set on the widget. The column index carries the
 * state throughout, so the order of kStates and the tests on `s` belong together.
 */
#include <array>
#include <string_view>

#include "internal/ui/components/inputs/check_box.h"
#include "internal/ui/components/inputs/code_input.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/inputs/radio_group.h"
#include "internal/ui/components/inputs/stepper.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "tests/gallery/forced_state.h"
#include "tests/gallery/scene_layout.h"
#include "tests/gallery/widget_scenes.h"

namespace qb::gallery {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;

namespace {

using namespace qb::components;
using toolkit::Rect;

// All in dp. The first 110 hold the row captions, then the columns start at 110, 286, 462, 638 and
// 814.
constexpr float kInputsLeft = 110;
constexpr float kInputsColumn = 176;
constexpr float kRow = 92;
constexpr std::array<std::string_view, 5> kStates = {"empty", "typed", "focused", "invalid", "disabled"};

// One input in column `column` of row `row`, in the forced state.
void Cell(Context& ctx, int row, int column, State forced, toolkit::Widget draw) {
  // The 36 dp on top leave room for the column captions: row 1, column 2 starts at x = 110 + 2 *
  // 176 = 462 and y = 36 + 92 = 128.
  const Point at{ctx.Dp(kInputsLeft + kInputsColumn * static_cast<float>(column)), ctx.Dp(36.0f + kRow * static_cast<float>(row))};
  // The room is 160 by 88 dp, smaller than the grid's step, which keeps 16 dp between columns and
  // 4 dp between rows.
  LayoutInState(ctx, forced, at, toolkit::Constraints::Loose({ctx.Dp(kInputsColumn - 16), ctx.Dp(kRow - 4)}), draw);
}

// Column 3, invalid, counts as normal here because its error is set on the widget and needs no
// input.
State ForState(std::size_t s) { return s == 2 ? State::kFocused : s == 4 ? State::kDisabled : State::kNormal; }

void Caption(Context& ctx, const Theme& theme, Point at, std::string_view text) {
  toolkit::Place(ctx, toolkit::Constraints::Loose({ctx.Dp(kInputsLeft), ctx.Dp(30)}), at, [&](Context& c) {
    return toolkit::LayoutLabel(c, theme, {.sizeSp = 12, .color = P(theme).TextSecondary}, text);
  });
}

}  // namespace

void InputsScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  for (std::size_t s = 0; s < kStates.size(); ++s) {
    Caption(ctx, theme, {ctx.Dp(kInputsLeft + kInputsColumn * static_cast<float>(s)), ctx.Dp(12)}, kStates[s]);
  }
  const std::array<std::string_view, 7> rows = {"Text field", "Code input", "Stepper", "Toggle", "Check box",
                                                "Radio group", "Dropdown"};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    Caption(ctx, theme, {ctx.Dp(16), ctx.Dp(62.0f + kRow * static_cast<float>(r))}, rows[r]);
  }
  for (std::size_t s = 0; s < kStates.size(); ++s) {
    const int col = static_cast<int>(s);
    {
      TextField field;
      field.Label = "E-mail";
      field.Required = true;
      field.Hint = "name@shop.com";
      if (s != 0) field.Editor.SetText("ada@brenk.shop");
      if (s == 3) field.Error = "Not an address";
      Cell(ctx, 0, col, ForState(s), [&](Context& c) { return field.Layout(c, theme); });
    }
    {
      CodeInput code;
      code.Label = "Code";
      code.Length = 4;
      if (s != 0) code.Editor.SetText(s == 1 ? "a7" : "a7k2");
      if (s == 3) code.Error = "Wrong code";
      Cell(ctx, 1, col, ForState(s), [&](Context& c) { return code.Layout(c, theme); });
    }
    {
      // Empty shows the lower bound, invalid the upper one.
      Stepper stepper;
      stepper.Min = 1;
      stepper.Max = 16;
      // The values 1 and 16 sit on the bounds set above; the other columns show 4, which lies
      // between them.
      stepper.Value = s == 0 ? 1 : s == 3 ? 16 : 4;
      Cell(ctx, 2, col, ForState(s), [&](Context& c) { return stepper.Layout(c, theme); });
    }
    {
      Toggle toggle;
      toggle.Label = "Sounds";
      // A toggle gets no error here, so the invalid column repeats the typed one: switched on.
      toggle.Value = s == 1 || s == 3;
      Cell(ctx, 3, col, ForState(s), [&](Context& c) { return toggle.Layout(c, theme); });
    }
    {
      CheckBox check;
      check.Label = "Remember";
      check.LabelSp = 13;
      check.Value = s == 1 || s == 3;
      Cell(ctx, 4, col, ForState(s), [&](Context& c) { return check.Layout(c, theme); });
    }
    {
      // Empty has nothing chosen yet.
      RadioGroup radio;
      radio.Options = {{"cash", "Cash"}, {"card", "Card"}};
      radio.Value = s == 0 ? "" : s == 1 ? "card" : "cash";
      Cell(ctx, 5, col, ForState(s), [&](Context& c) { return radio.Layout(c, theme); });
    }
    {
      // The focused column's dropdown is opened by a click; its list lies over the page.
      Dropdown dropdown;
      dropdown.Label = "Printer";
      dropdown.Items = {"Kitchen", "Bar", "Front counter"};
      // In the empty column -1 stands for no choice, as 0 would already be "Kitchen"; the others
      // show "Bar".
      dropdown.Selected = s == 0 ? -1 : 1;
      Cell(ctx, 6, col, s == 2 ? State::kClicked : ForState(s), [&](Context& c) { return dropdown.Layout(c, theme); });
    }
  }
}

}  // namespace qb::gallery
