/*
 * Drives DialogTransition through whole frames and checks its painting, its hold on pointer and
 * focus, and its Escape callback. Input queued on the driver is seen by the widgets in the next
 * frame, so the tests alternate an input with a call of their frame lambda. Controls drawn before
 * the dialog stand for the screen beneath it.
 */
#include "internal/ui/components/layout/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/testing/kit_frame.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::components {
namespace {

using toolkit::Clickable;
using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using Kind = toolkit::DrawnItem::Kind;
using testing::KitFrame;

TEST(DialogTest, ScrimCardWidthAndSlideFollowProgress) {
  // Progress is clamped first: -0.2 acts as 0 (alpha 0, drop 10) and 1.7 as 1 (alpha 168, drop 0),
  // while 0.5 gives 168 x 0.5 = 84 and a drop of 5. The card is capped at the area less 32: 600
  // leaves 568 for a wish of 640, and 30 would leave -2, which becomes 0 and draws no card.
  struct Case {
    float progress;
    std::uint8_t alpha;
    int dropDp;
    float widthDp, areaDp;
    int cardDp;  // 0: no card
  } cases[] = {{-0.2f, 0, 10, 520, 1200, 520}, {0.5f, 84, 5, 520, 1200, 520}, {1.7f, 168, 0, 640, 1200, 640},
               {1, 168, 0, 640, 600, 568},      {1, 168, 0, 640, 30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.progress);
    KitFrame f(1, false, {1300, 700});
    const Point area{static_cast<int>(c.areaDp), 600};
    Dimensions d = f.Frame([&](Context& ctx) {
      // The dialog expects the minimum to equal the area; the card is centred within it and the
      // returned size is the area.
      ctx.constraints.min = ctx.constraints.max;
      return DialogTransition(ctx, f.theme(), c.widthDp, c.progress, [](Context&) { return Dimensions{{10, 100}}; });
    }, area);
    EXPECT_EQ(d.size, area);
    const auto scrim = f.Of(Kind::kFill).at(0);
    EXPECT_EQ(scrim.color, Rgba(0x0B0A13, c.alpha));
    EXPECT_EQ(scrim.rect, toolkit::Rect::FromSize(KitFrame::kAt, area));
    const auto fills = f.Of(Kind::kRoundedFill);
    if (c.cardDp == 0) {
      EXPECT_TRUE(fills.empty());
      continue;
    }
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rect.Width(), c.cardDp);
    // 100 px of content plus 24 px of padding above and below.
    EXPECT_EQ(fills[0].rect.Height(), 148);
    // Centred, the card starts at (600 - 148) / 2 = 226; the remaining slide is added to that, so
    // 236 at progress 0.
    EXPECT_EQ(fills[0].rect.y0, KitFrame::kAt.y + (600 - 148) / 2 + c.dropDp);
    EXPECT_EQ(fills[0].color, kLightPalette.Border);
    EXPECT_EQ(fills[1].color, kLightPalette.SurfaceElevated);
  }
}

TEST(DialogTest, TheShieldStopsPressesAndKeysBeneathFromTheFirstFrame) {
  // At progress 0 the scrim is fully transparent, yet the shield must already work.
  for (float progress : {0.0f, 1.0f}) {
    KitFrame f(1);
    Clickable beneath;
    int clicks = 0;
    bool open = false;
    auto frame = [&] {
      f.Frame([&](Context& ctx) {
        // Clicks are collected before the button is drawn, so a press counts in the frame after it
        // was sent.
        clicks += beneath.Clicks(ctx);
        PrimaryButton(ctx, f.theme(), beneath, "Pay");
        if (open) {
          ctx.constraints.min = ctx.constraints.max;
          DialogTransition(ctx, f.theme(), 200, progress, [](Context&) { return Dimensions{{10, 10}}; });
        }
        return Dimensions{};
      });
    };
    frame();
    f.Driver().Key(toolkit::Key::kTab);
    frame();
    ASSERT_TRUE(beneath.Focused()) << "focused before the dialog opens";
    open = true;
    frame();
    f.Driver().Click({KitFrame::kAt.x + 5, KitFrame::kAt.y + 5});
    frame();
    EXPECT_EQ(clicks, 0) << progress;
    // The first Enter shows that focus has left the button; the Tab and second Enter show that it
    // cannot be brought back, even though this dialog holds no control to take it.
    f.Driver().Key(toolkit::Key::kEnter);
    frame();
    f.Driver().Key(toolkit::Key::kTab);
    frame();
    f.Driver().Key(toolkit::Key::kEnter);
    frame();
    EXPECT_EQ(clicks, 0) << "the focus left the control beneath and cannot return to it";
  }
}

// Tab cycles among the dialog's own controls; Escape reaches the dialog that
// is given a way to close, and only that one.
TEST(DialogTest, FocusCyclesInsideAndEscapeCallsOnlyAGivenClose) {
  // In the second pass the callback is an empty function, for which DialogTransition does not read
  // Escape at all.
  for (bool closable : {true, false}) {
    SCOPED_TRACE(closable);
    KitFrame f(1);
    Clickable beneath, first, second;
    int escapes = 0;
    auto frame = [&] {
      f.Frame([&](Context& ctx) {
        PrimaryButton(ctx, f.theme(), beneath, "Pay");
        ctx.constraints.min = ctx.constraints.max;
        const std::function<void()> close = [&] { ++escapes; };
        return DialogTransition(
            ctx, f.theme(), 300, 1,
            [&](Context& c) {
              return toolkit::Flex{}.Layout(c, {toolkit::Rigid([&](Context& b) { return PrimaryButton(b, f.theme(), first, "OK"); }),
                                                toolkit::Rigid([&](Context& b) { return PrimaryButton(b, f.theme(), second, "Back"); })});
            },
            closable ? close : std::function<void()>{});
      });
    };
    frame();
    std::vector<const Clickable*> focus;
    for (int i = 0; i < 3; ++i) {
      f.Driver().Key(toolkit::Key::kTab);
      frame();
      focus.push_back(first.Focused() ? &first : second.Focused() ? &second : beneath.Focused() ? &beneath : nullptr);
    }
    // The third Tab wraps to the first button; without the trap it could land on the one beneath.
    EXPECT_EQ(focus, (std::vector<const Clickable*>{&first, &second, &first}));
    f.Driver().Key(toolkit::Key::kEscape);
    frame();
    // A further frame without input: one press must not be counted twice.
    frame();
    EXPECT_EQ(escapes, closable ? 1 : 0);
    EXPECT_TRUE(first.Focused()) << "Escape is no key of the focused control";
  }
}

}  // namespace
}  // namespace qb::components
