/*
 * Draws the notice, error, dialog and page scenes. The background comes first, and the dialog is
 * laid out after the page it covers. The Clickables are locals handed to the widgets by reference
 * or pointer, so they live only for the one call and carry no press or hover into the next frame.
 * Full-area components get exact constraints through Place, while smaller pieces go through At
 * with loose ones.
 */
#include <array>

#include "internal/ui/components/buttons/action_bar.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/layout/dialog.h"
#include "internal/ui/components/feedback/error_state.h"
#include "internal/ui/components/feedback/notices.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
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

}  // namespace

void NoticesScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  At(ctx, kToneBoxAt, {300, 40}, [&](Context& c) {
    // The content asks for no width and 16 dp of height, so the box's width comes from ToneSurface
    // and its constraints rather than from what is inside.
    return ToneSurface(c, theme, ToneInfo, [&](Context& cc) { return Dimensions{{0, cc.Dp(16)}}; });
  });
  At(ctx, kBannerAt, {300, 100}, [&](Context& c) {
    return StatusBanner(c, theme, ToneWarning, {.Title = "Printer offline"});
  });
  Clickable retry;
  At(ctx, {24, 150}, {420, 120}, [&](Context& c) {
    // The banner takes its trailing part as a layout function; `retry` and `button` both have to
    // last until StatusBanner returns.
    auto button = [&](Context& bc) { return SmallButton(bc, theme, retry, "Retry"); };
    return StatusBanner(c, theme, ToneDanger,
                        {.Title = "Payment failed", .Message = "The card reader did not answer.", .Trailing = button});
  });
  At(ctx, {24, 240}, {420, 100}, [&](Context& c) {
    return StatusBanner(c, theme, ToneSuccess, {.Title = "Synced", .Message = "All voids reached the backend."});
  });
  // Second column: the info box ends at 24 + 300 = 324, so starting at 340 leaves 16 dp between
  // them.
  At(ctx, {340, 24}, {120, 40}, [&](Context& c) {
    return ToneSurface(c, theme, ToneSuccess, [&](Context& cc) { return Dimensions{{0, cc.Dp(16)}}; });
  });
  At(ctx, {340, 84}, {120, 40}, [&](Context& c) {
    return ToneSurface(c, theme, ToneDanger, [&](Context& cc) { return Dimensions{{0, cc.Dp(16)}}; });
  });
  At(ctx, {24, 330}, {420, 160}, [&](Context& c) {
    // At gives loose constraints with no minimum height. Raising the minimum to the 160 dp maximum
    // makes the empty state take the whole height, down to 330 + 160 = 490 of the scene's 510 dp.
    c.constraints.min.y = c.Dp(160);
    Clickable add;
    auto action = [&](Context& ac) { return PrimaryButton(ac, theme, add, "Add customer"); };
    return EmptyState(c, theme, "No customers yet", "Customers you add show up here.", action);
  });
}

void ErrorScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  Clickable retry, back;
  // The array holds the addresses of the two Clickables, so it must not outlive them.
  const std::array<ErrorAction, 2> actions = {{{&retry, "Try Again", true}, {&back, "← Back to Orders", false}}};
  // Minimum and maximum both equal the scene's size, so ErrorState is laid out over the whole area
  // instead of shrinking to its text.
  toolkit::Place(ctx, Constraints::Exact(ctx.constraints.max), {}, [&](Context& c) {
    return ErrorState(c, theme, "Couldn't open this order", "The backend did not answer in time.", actions);
  });
}

void DialogScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  Clickable pay, cancel, confirm;
  At(ctx, {24, 24}, {200, 60}, [&](Context& c) { return PrimaryButton(c, theme, pay, "Pay"); });
  At(ctx, {24, 90}, {300, 200}, [&](Context& c) {
    return toolkit::LayoutLabel(c, theme, {.sizeSp = 14, .color = P(theme).TextPrimary}, "The register beneath the dialog");
  });
  toolkit::Place(ctx, Constraints::Exact(ctx.constraints.max), {}, [&](Context& c) {
    // A fixed progress stands in for a running animation, so repeated captures show the same
    // moment.
    return DialogTransition(c, theme, 320, kDialogProgress, [&](Context& dc) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          dc, {toolkit::Rigid([&](Context& x) {
                 return toolkit::LayoutLabel(x, theme,
                                             {.weight = toolkit::Weight::kSemiBold, .sizeSp = 16, .color = P(theme).TextPrimary},
                                             "Void this sale?");
               }),
               toolkit::Rigid([&](Context& x) {
                 return toolkit::Inset{.top = 16}.Layout(x, [&](Context& r) {
                   // kBetween puts the spare width between the buttons, sending them to opposite
                   // edges.
                   return toolkit::Flex{.spacing = toolkit::Spacing::kBetween}.Layout(
                       r, {toolkit::Rigid([&](Context& b) { return SecondaryButton(b, theme, cancel, "Keep"); }),
                           toolkit::Rigid([&](Context& b) { return DangerButton(b, theme, confirm, "Void"); })});
                 });
               })});
    });
  });
}

void PageScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  // One Clickable per button: the second bar has its own pair, since sharing `park` and `pay`
  // would tie two places on the page to one object.
  Clickable refresh, clear, park, pay, narrowPay, narrowPark;
  // Taking 48 dp off each dimension and shifting by 24 leaves an even margin: in the 760 by 560 dp
  // scene the page is 712 by 512.
  toolkit::Place(ctx, Constraints::Exact({ctx.constraints.max.x - ctx.Dp(48), ctx.constraints.max.y - ctx.Dp(48)}),
                 {ctx.Dp(24), ctx.Dp(24)}, [&](Context& c) {
    auto action = [&](Context& ac) { return SmallButton(ac, theme, refresh, "Refresh"); };
    return PageScaffold(c, theme,
                        {.Kicker = "DEVICE OVERVIEW", .Title = "Dashboard", .Subtitle = "Version 4.2 · up 3 h 12 min",
                         .Action = action},
                        [&](Context& cc) {
                          return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
                              cc, {toolkit::Rigid([&](Context& x) {
                                     return Card(x, theme, [&](Context& bc) {
                                       return ActionBar(bc, theme,
                                                        {.Label = "ORDER TOTAL", .Total = "€ 42.50", .TertiaryBtn = &clear,
                                                         .TertiaryLabel = "Clear (F1)", .SecondaryBtn = &park,
                                                         .SecondaryLabel = "Park (F4)", .PrimaryBtn = &pay,
                                                         .PrimaryLabel = "Choose payment (F2)"});
                                     });
                                   }),
                                   toolkit::Rigid([&](Context& x) {
                                     return toolkit::Inset{.top = 16}.Layout(x, [&](Context& nc) {
                                       // Replaces the incoming constraints outright: the 360 dp
                                       // width brings out the bar's narrow form, and Loose drops
                                       // any minimum width that would stretch the card.
                                       nc.constraints = toolkit::Constraints::Loose({nc.Dp(360), nc.constraints.max.y});
                                       return Card(nc, theme, [&](Context& bc) {
                                         return ActionBar(bc, theme,
                                                          {.Label = "ORDER TOTAL", .Total = "€ 42.50",
                                                           .SecondaryBtn = &narrowPark, .SecondaryLabel = "Park (F4)",
                                                           .PrimaryBtn = &narrowPay, .PrimaryLabel = "Choose payment (F2)"});
                                       });
                                     });
                                   })});
                        });
  });
}

}  // namespace qb::gallery
