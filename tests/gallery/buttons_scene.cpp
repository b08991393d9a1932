/*
 * Draws a table of button kinds against interaction states, one kind to a row and one state to a
 * column. Each row holds a function that draws its button with sample text. The scene first writes
 * the state names across the top, then goes down the rows and draws each button once per state,
 * using ForcedState to put it there without real input.
 */
#include <array>
#include <functional>
#include <string_view>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/buttons/links.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "tests/gallery/forced_state.h"
#include "tests/gallery/scene_layout.h"
#include "tests/gallery/widget_scenes.h"

namespace qb::gallery {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;

namespace {

using namespace qb::components;
using toolkit::Constraints;
using toolkit::Rect;

using Draw = std::function<Dimensions(Context&, const Theme&, Clickable&)>;

// The Clickable is passed in rather than made by the draw function, so that the scene can force
// its state first.
struct Row {
  std::string_view name;
  Draw draw;
};

// In dp, as are the two below. Columns start at 150 + 170 * s, so the fifth begins at 830; the
// space left of 150 holds the row names.
constexpr float kColumn = 170;
constexpr float kRowHeight = 60;
constexpr float kLeft = 150;

}  // namespace

void ButtonsScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  const Row rows[] = {
      {"Primary", [](Context& c, const Theme& t, Clickable& k) { return PrimaryButton(c, t, k, "Pay now"); }},
      {"Danger", [](Context& c, const Theme& t, Clickable& k) { return DangerButton(c, t, k, "Void"); }},
      {"Ghost", [](Context& c, const Theme& t, Clickable& k) { return GhostButton(c, t, k, "Later"); }},
      {"Pill", [](Context& c, const Theme& t, Clickable& k) { return PillButton(c, t, k, "Table 4"); }},
      {"PillGhost", [](Context& c, const Theme& t, Clickable& k) { return PillButtonGhost(c, t, k, "Bar"); }},
      {"Small", [](Context& c, const Theme& t, Clickable& k) { return SmallButton(c, t, k, "Save"); }},
      {"SmallDanger", [](Context& c, const Theme& t, Clickable& k) { return SmallDangerButton(c, t, k, "Delete"); }},
      {"SmallGhost", [](Context& c, const Theme& t, Clickable& k) { return SmallGhostButton(c, t, k, "Skip"); }},
      {"Secondary", [](Context& c, const Theme& t, Clickable& k) { return SecondaryButton(c, t, k, "Back"); }},
      {"SmallSecondary",
       [](Context& c, const Theme& t, Clickable& k) { return SmallSecondaryButton(c, t, k, "Print"); }},
      {"SmallOutline",
       [](Context& c, const Theme& t, Clickable& k) { return SmallOutlineButton(c, t, k, "Accept", StatusSuccess); }},
      {"Dismiss", [](Context& c, const Theme& t, Clickable& k) { return DismissButton(c, t, k, "Close tab", true); }},
      {"Link", [](Context& c, const Theme& t, Clickable& k) { return LinkButton(c, t, k, "Forgot PIN"); }},
      {"LinkArrow",
       [](Context& c, const Theme& t, Clickable& k) { return LinkButtonWithArrow(c, t, k, "Setup guide"); }},
      {"LinkDual",
       [](Context& c, const Theme& t, Clickable& k) { return LinkButtonDual(c, t, k, "New here?", "Pair"); }},
  };
  // The order has to match the values of State, since the loop below casts the index to it; a name
  // moved here would caption the wrong column.
  const std::array<std::string_view, 5> stateNames = {"normal", "hovered", "focused", "pressed", "disabled"};
  auto caption = [&](Point at, std::string_view text) {
    toolkit::Place(ctx, Constraints::Loose({ctx.Dp(kLeft), ctx.Dp(30)}), at, [&](Context& c) {
      return toolkit::LayoutLabel(c, theme, {.sizeSp = 12, .color = P(theme).TextSecondary}, text);
    });
  };
  for (std::size_t s = 0; s < stateNames.size(); ++s) {
    caption({ctx.Dp(kLeft + kColumn * static_cast<float>(s)), ctx.Dp(12)}, stateNames[s]);
  }
  int y = ctx.Dp(36);
  for (const Row& row : rows) {
    caption({ctx.Dp(16), y + ctx.Dp(14)}, row.name);
    for (std::size_t s = 0; s < stateNames.size(); ++s) {
      const Point at{ctx.Dp(kLeft + kColumn * static_cast<float>(s)), y};
      // A new one for each cell, so that no state carries over from the button drawn before. The
      // draw function must get the same one that ForcedState was given.
      Clickable click;
      // The area starts at the button's own corner, the point where it is placed below.
      ForcedState forced(ctx, click, Rect::FromSize(at, {ctx.Dp(40), ctx.Dp(40)}), static_cast<State>(s));
      // Drawn through the forced context, not the scene's own. The width limit of 170 - 12 = 158
      // dp leaves a gap before the next column.
      toolkit::Place(forced.Context(), Constraints::Loose({ctx.Dp(kColumn - 12), ctx.Dp(kRowHeight)}), at,
                     [&](Context& c) { return row.draw(c, theme, click); });
    }
    // Rows are a fixed 60 dp apart whatever size the button came out. The fifteenth starts at 36 +
    // 14 * 60 = 876 dp, so the table needs about 936 dp of height.
    y += ctx.Dp(kRowHeight);
  }
}

}  // namespace qb::gallery
