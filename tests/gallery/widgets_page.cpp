/*
 * Draws one frame with the component kit's widgets on a single page. The rows are built as lambdas
 * that take a Context and return their Dimensions, so Flex, Inset and the cards can nest them
 * freely. They run only when the two Place calls at the end lay out the page and then the dialog
 * over it. Widget state sits in one local Clicks that the lambdas reach by reference, so the
 * labels and values must be set before those calls, and nothing may keep a lambda or a button
 * pointer after the function returns.
 */
#include <algorithm>
#include <array>

#include "internal/ui/components/buttons/action_bar.h"
#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/inputs/code_input.h"
#include "internal/ui/components/layout/dialog.h"
#include "internal/ui/components/inputs/dropdown.h"
#include "internal/ui/components/feedback/error_state.h"
#include "internal/ui/components/buttons/links.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/layout/product_image.h"
#include "internal/ui/components/inputs/stepper.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/components/inputs/toggle.h"
#include "internal/ui/components/feedback/tooltip.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "tests/gallery/scene_layout.h"
#include "tests/gallery/widget_scenes.h"

namespace qb::gallery {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;

namespace {

using namespace qb::components;
using toolkit::Clickable;
using toolkit::Constraints;
using toolkit::Rect;
using toolkit::Rigid;

// The page's clickables and inputs, kept for one frame.
struct Clicks {
  // The slots are given out by hand: 0 to 14 to the button row, 15 to 17 to the action bar, 18 to
  // the error state's retry and 19 to the page's Refresh. Each widget has a slot of its own, so
  // that no two share click state. The array is full: another button needs a larger size as well
  // as a new index.
  std::array<Clickable, 20> buttons;
  TextField field;
  CodeInput code;
  Stepper stepper;
  Toggle toggle;
  Dropdown dropdown;
};

// The widget in at most `dp` of width.
template <typename W>
auto Width(float dp, W widget) {
  // Both values are captured by copy, because the parameters are gone by the time the returned
  // closure runs. Only the maximum is lowered, and only if it is larger: with 200 pixels left, a
  // 260 dp cap at density 1 leaves the maximum at 200. The change is made on the context passed
  // in, not on a copy.
  return [dp, widget](Context& c) {
    c.constraints.max.x = std::min(c.constraints.max.x, c.Dp(dp));
    return widget(c);
  };
}

}  // namespace

// The theme and the state are passed down by reference through several levels of nested lambdas.
// That works because layout happens entirely within this call.
void WidgetsPage(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  Clicks k;
  // Space goes on the right and bottom only, so neighbours stand apart while the first item stays
  // flush with the left and top edges. The widget is held by copy, as the closure outlives the
  // temporary lambda it is given.
  auto gap = [](float dp, auto widget) {
    return [dp, widget](Context& c) { return toolkit::Inset{.right = dp, .bottom = dp}.Layout(c, widget); };
  };
  // Middle alignment keeps the small, normal and link buttons on one centre line although their
  // heights may differ.
  auto buttons = [&](Context& c) {
    auto& b = k.buttons;
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {Rigid(gap(8, [&](Context& x) { return PrimaryButton(x, theme, b[0], "Pay"); })),
            Rigid(gap(8, [&](Context& x) { return DangerButton(x, theme, b[1], "Void"); })),
            Rigid(gap(8, [&](Context& x) { return GhostButton(x, theme, b[2], "Later"); })),
            Rigid(gap(8, [&](Context& x) { return PillButton(x, theme, b[3], "Bar"); })),
            Rigid(gap(8, [&](Context& x) { return PillButtonGhost(x, theme, b[4], "Patio"); })),
            Rigid(gap(8, [&](Context& x) { return SmallButton(x, theme, b[5], "Save"); })),
            Rigid(gap(8, [&](Context& x) { return SmallDangerButton(x, theme, b[6], "Delete"); })),
            Rigid(gap(8, [&](Context& x) { return SmallGhostButton(x, theme, b[7], "Skip"); })),
            Rigid(gap(8, [&](Context& x) { return SecondaryButton(x, theme, b[8], "Back"); })),
            Rigid(gap(8, [&](Context& x) { return SmallSecondaryButton(x, theme, b[9], "Print"); })),
            Rigid(gap(8, [&](Context& x) { return SmallOutlineButton(x, theme, b[10], "Accept", StatusSuccess); })),
            Rigid(gap(8, [&](Context& x) { return DismissButton(x, theme, b[11], "Close tab", true); })),
            Rigid(gap(8, [&](Context& x) { return LinkButton(x, theme, b[12], "Forgot PIN"); })),
            Rigid(gap(8, [&](Context& x) { return LinkButtonWithArrow(x, theme, b[13], "Guide"); })),
            Rigid(gap(8, [&](Context& x) { return LinkButtonDual(x, theme, b[14], "New?", "Pair"); }))});
  };
  auto marks = [&](Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {Rigid(gap(12, [&](Context& x) { return StatusBadge(x, theme, "Ready", StatusSuccess); })),
            Rigid(gap(12, [&](Context& x) { return UnreadBadge(x, theme, 120); })),
            Rigid(gap(12, [&](Context& x) { return ConnectionBadge(x, theme, true); })),
            Rigid(gap(12, [&](Context& x) { return StatusDot(x, 10, StatusWarning); })),
            Rigid(gap(12, [&](Context& x) { return SelectionMark(x); })),
            Rigid(gap(12, [&](Context& x) { return Spinner(x, theme, 24, BrandPrimary); })),
            Rigid(gap(12, [&](Context& x) { return LoadingRow(x, theme, "Loading orders…"); })),
            Rigid(gap(12, [&](Context& x) {
              // The swatch, the tooltip's anchor and the returned size use the same side, so they
              // stay in step at any density. At density 1 this is a 44 by 44 square. The tooltip's
              // own extent is not part of the returned Dimensions, so the row reserves room for
              // the swatch alone.
              const int s = x.Dp(44);
              toolkit::FillRounded(x, {0, 0, s, s}, static_cast<float>(x.Dp(10)), P(theme).SidebarActive);
              Tooltip(x, theme, true, {s, s}, "Theme");
              return Dimensions{{s, s}};
            }))});
  };
  // These settings may follow the lambdas above, which read k only when they run, but must come
  // before the first Place.
  k.field.Label = "Customer e-mail";
  k.field.Hint = "name@shop.com";
  k.code.Label = "Sign-in code";
  k.code.Editor.SetText("4f2");
  k.stepper.Min = 1;
  k.stepper.Max = 16;
  k.stepper.Value = 4;
  k.toggle.Label = "Alert sounds";
  k.toggle.Value = true;
  k.dropdown.Label = "Printer";
  k.dropdown.Items = {"Kitchen", "Bar"};
  k.dropdown.Selected = 0;
  // End alignment lines the controls up along their bottom edges, whatever stands above them. The
  // two text inputs and the dropdown are capped in width; the stepper, the toggle and the image
  // take what their own layout asks for.
  auto inputs = [&](Context& c) {
    return toolkit::Flex{.alignment = toolkit::Alignment::kEnd}.Layout(
        c, {Rigid(gap(16, Width(260, [&](Context& x) { return k.field.Layout(x, theme); }))),
            Rigid(gap(16, Width(240, [&](Context& x) { return k.code.Layout(x, theme); }))),
            Rigid(gap(16, [&](Context& x) { return k.stepper.Layout(x, theme); })),
            Rigid(gap(16, [&](Context& x) { return k.toggle.Layout(x, theme); })),
            Rigid(gap(16, Width(200, [&](Context& x) { return k.dropdown.Layout(x, theme); }))),
            Rigid(gap(16, [&](Context& x) { return ProductImageFallback(x, theme, "Cinnamon bun", 48); }))});
  };
  auto columns = [&](Context& c) {
    auto left = [&](Context& x) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          x, {Rigid(gap(12, [&](Context& y) {
                return Card(y, theme, [&](Context& z) {
                  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
                      z, {Rigid([&](Context& w) { return SectionHeader(w, theme, "Cart"); }),
                          Rigid([&](Context& w) {
                            // The bar gets pointers into k.buttons, not copies, so clicks would
                            // register in the page's own state.
                            return ActionBar(w, theme,
                                             {.Label = "ORDER TOTAL", .Total = "€ 42.50", .TertiaryBtn = &k.buttons[15],
                                              .TertiaryLabel = "Clear (F1)", .SecondaryBtn = &k.buttons[16],
                                              .SecondaryLabel = "Park (F4)", .PrimaryBtn = &k.buttons[17],
                                              .PrimaryLabel = "Choose payment (F2)"});
                          }),
                          Rigid([&](Context& w) { return Divider(w, theme); })});
                });
              })),
              Rigid(gap(12, [&](Context& y) {
                return StatusBanner(y, theme, ToneWarning, {.Title = "Printer offline", .Message = "Check the cable."});
              })),
              Rigid(gap(12, [&](Context& y) { return SkeletonList(y, theme, 3); }))});
    };
    auto right = [&](Context& x) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          x, {Rigid(gap(12, [&](Context& y) { return StatCard(y, theme, "148", "Orders today"); })),
              Rigid(gap(12, [&](Context& y) {
                return EmptyState(y, theme, "No customers yet", "Customers you add show up here.", std::nullopt);
              })),
              Rigid(gap(12, [&](Context& y) {
                // The outer two brace pairs open std::array and the plain array inside it; the
                // third builds the ErrorAction. One pair fewer would not describe the same nesting
                // once a second action is added.
                const std::array<ErrorAction, 1> actions = {{{&k.buttons[18], "Try Again", true}}};
                return ErrorState(y, theme, "Couldn't open this order", "Timed out.", actions);
              }))});
    };
    // The weights split the width between the two columns: 1000 pixels give 600 to the left and
    // 400 to the right.
    return toolkit::Flex{}.Layout(c, {toolkit::Flexed(3, left), toolkit::Flexed(2, right)});
  };
  // Taking 48 dp off each axis and starting at 24 dp leaves an equal margin on all four sides: at
  // density 1, a 1280 by 800 window gives a page of 1232 by 752. Exact constraints fix the height
  // too, which the flexed columns need in order to have a remainder to fill.
  toolkit::Place(ctx, Constraints::Exact({ctx.constraints.max.x - ctx.Dp(48), ctx.constraints.max.y - ctx.Dp(48)}),
                 {ctx.Dp(24), ctx.Dp(24)}, [&](Context& c) {
    auto refresh = [&](Context& a) { return SmallButton(a, theme, k.buttons[19], "Refresh"); };
    return PageScaffold(c, theme, {.Kicker = "KIT", .Title = "Widgets", .Subtitle = "Every widget on one page", .Action = refresh},
                        [&](Context& body) {
                          // The three rigid rows are measured first; the columns get the height
                          // that is left.
                          return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
                              body, {Rigid(gap(12, buttons)), Rigid(gap(12, marks)), Rigid(gap(12, inputs)),
                                     toolkit::Flexed(1, columns)});
                        });
  });
  // Placed after the page so that it paints on top, over the full window and without the page's
  // margin. Its transition is given a constant, not a time, so the picture does not depend on when
  // it is taken.
  toolkit::Place(ctx, Constraints::Exact(ctx.constraints.max), {}, [&](Context& c) {
    return DialogTransition(c, theme, 360, 0.5f, [&](Context& d) {
      return ToneSurface(d, theme, ToneInfo, [&](Context& t) { return LoadingRow(t, theme, "Sending the void…"); });
    });
  });
}

}  // namespace qb::gallery
