#include "internal/ui/toolkit/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/editor.h"
#include "internal/ui/toolkit/font_registry.h"
#include "internal/ui/toolkit/label.h"
#include "internal/ui/toolkit/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/screenshot.h"
#include "internal/ui/toolkit/testing/image_compare.h"

namespace qb::toolkit {
namespace {

using std::chrono::milliseconds;

constexpr Color kBg{0xF4, 0xF3, 0xFA, 255};
constexpr Color kInk{0x8B, 0x5C, 0xF6, 255};
constexpr Color kDark{0x18, 0x15, 0x22, 255};

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* skip = std::getenv("QB_SKIP_GUI");
    if (skip != nullptr && std::string_view(skip) == "1") GTEST_SKIP() << "QB_SKIP_GUI=1";
  }
  FontRegistry fonts{EmbeddedFaces()};
};

// A tap as SDL reports it: the pointer moves there, presses and releases,
// from the mouse or (SDL_TOUCH_MOUSEID) made from a finger.
void PushTap(Point at, Uint32 device = 0) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.which = device;
  e.motion.x = at.x;
  e.motion.y = at.y;
  SDL_PushEvent(&e);
  for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    e = {};
    e.type = type;
    e.button.which = device;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = at.x;
    e.button.y = at.y;
    SDL_PushEvent(&e);
  }
}

TEST_F(GuiTest, FillsRoundedFillsAndRingsLandOnTheirPixels) {
  auto shot = CaptureOffscreen({120, 80}, 2, fonts, [](Context& ctx) {
    Fill(ctx, {0, 0, 240, 160}, kBg);
    Fill(ctx, {10, 10, 60, 40}, kDark);
    FillRounded(ctx, {80, 10, 220, 70}, 12, kInk);
    Ring(ctx, {20, 90, 200, 150}, 10, 2, kDark);
  });
  ASSERT_TRUE(shot) << shot.error().Message();
  auto want = testing::ExpectedImage::New(240, 160, kBg);
  ASSERT_TRUE(want);
  want->PaintRect({10, 10, 60, 40}, kDark);
  want->PaintRoundedRect({80, 10, 220, 70}, 12, kInk);
  // The ring: its outer and inner outlines are anti-aliased bands.
  want->PaintRoundedRect({20, 90, 200, 150}, 10, kDark);
  want->PaintRoundedRect({22, 92, 198, 148}, 8, kBg);
  EXPECT_EQ(want->Compare(*shot), "");
}

TEST_F(GuiTest, LabelsShowInkInsideTheirRectangles) {
  Dimensions heading, mono;
  auto shot = CaptureOffscreen({200, 100}, 1.5f, fonts, [&](Context& ctx) {
    Fill(ctx, {0, 0, 300, 150}, kBg);
    ctx.constraints = Constraints::Loose({300, 150});
    Theme theme{.fonts = &fonts};
    Place(ctx, ctx.constraints, {10, 10}, [&](Context& c) {
      heading = LayoutLabel(c, theme, {.stack = FontStack::kHeading, .weight = Weight::kBold, .sizeSp = 24, .color = kDark}, "Receipt 42");
      return heading;
    });
    Place(ctx, ctx.constraints, {10, 80}, [&](Context& c) {
      mono = LayoutLabel(c, theme, {.stack = FontStack::kMono, .sizeSp = 14, .color = kInk}, "12.50 EUR");
      return mono;
    });
  });
  ASSERT_TRUE(shot) << shot.error().Message();
  Rect headingRect = Rect::FromSize({10, 10}, heading.size);
  Rect monoRect = Rect::FromSize({10, 80}, mono.size);
  EXPECT_GT(heading.size.x, 50);
  EXPECT_TRUE(testing::HasInk(*shot, headingRect, kBg));
  EXPECT_TRUE(testing::HasInk(*shot, monoRect, kBg));
  // Nothing is drawn outside the two labels.
  auto want = testing::ExpectedImage::New(300, 150, kBg);
  ASSERT_TRUE(want);
  want->Free(headingRect);
  want->Free(monoRect);
  EXPECT_EQ(want->Compare(*shot), "");
}

TEST_F(GuiTest, TheLoopSleepsAtRestAndWakesForARedrawFromAnotherThread) {
  auto window = Window::New({.sizeDp = {64, 48}, .offscreen = true}, fonts);
  ASSERT_TRUE(window) << window.error().Message();
  Window& w = **window;
  std::atomic<int> frames{0};
  std::atomic<int> afterRest{-1};
  std::jthread helper([&] {
    auto until = [&](auto done) {
      for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(milliseconds(10));
    };
    until([&] { return frames.load() >= 1; });
    std::this_thread::sleep_for(milliseconds(300));  // fonts baked; at rest from here
    int rest = frames.load();
    std::this_thread::sleep_for(milliseconds(300));
    afterRest = frames.load() - rest;
    w.RequestRedraw();
    until([&] { return frames.load() > rest; });
    (void)w.Queue().Submit([&] { w.Close(); });
  });
  Status run = w.Run([&](Context& ctx) {
    Fill(ctx, Rect::FromSize({}, ctx.constraints.max), kBg);
    ++frames;
  });
  helper.join();
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(afterRest.load(), 0) << "no frames while nothing changes";
  EXPECT_GE(frames.load(), 2);
}

// A tap leaves the hover on the button under the mouse, but not under a
// finger: SDL marks the mouse events it makes from touches.
TEST_F(GuiTest, ATouchReleaseLeavesNoHoverBehind) {
  struct Case {
    const char* name;
    Uint32 device;
    bool hoveredAfter;
  } cases[] = {{"mouse", 0, true}, {"touch", SDL_TOUCH_MOUSEID, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = Window::New({.sizeDp = {64, 48}, .offscreen = true, .density = 1}, fonts);
    ASSERT_TRUE(window) << window.error().Message();
    Window& w = **window;
    Clickable button;
    int frames = 0;
    int clicks = 0;
    bool hovered = false;
    Status run = w.Run([&](Context& ctx) {
      clicks += button.Clicks(ctx);
      hovered = button.Hovered();
      button.Layout(ctx, [](Context& bc) { return Dimensions{bc.constraints.max}; });
      if (++frames == 1) {
        PushTap({32, 24}, c.device);  // once the button's area is known
      } else if (clicks > 0) {
        w.Close();
      }
    });
    ASSERT_TRUE(run) << run.error().Message();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(hovered, c.hoveredAfter);
  }
}

// SDL's text input (an on-screen keyboard, an input method) runs while an
// editor has the focus, and stops when it loses it.
TEST_F(GuiTest, TextInputRunsWhileAnEditorHasTheFocus) {
  auto window = Window::New({.sizeDp = {120, 48}, .offscreen = true, .density = 1}, fonts);
  ASSERT_TRUE(window) << window.error().Message();
  Window& w = **window;
  Editor editor;
  Theme theme{.fonts = &fonts};
  std::vector<bool> active;
  Status run = w.Run([&](Context& ctx) {
    Place(ctx, Constraints::Exact({60, 48}), {}, [&](Context& c) { return editor.Layout(c, DefaultEditorStyle(theme, &editor)); });
    active.push_back(SDL_IsTextInputActive() == SDL_TRUE);
    // Into the editor, then beside it.
    if (active.size() == 1) PushTap({10, 10});
    else if (active.size() == 2) PushTap({100, 10});
    else if (active.size() == 3) ctx.Invalidate();  // one more frame, to read what this one leaves
    else w.Close();
  });
  ASSERT_TRUE(run) << run.error().Message();
  // Each entry is read as a frame starts, so it tells what the frame before
  // left: nothing focused, the editor focused, then the press beside it.
  ASSERT_EQ(active.size(), 4u);
  EXPECT_EQ(std::vector<bool>(active.begin() + 1, active.end()), (std::vector<bool>{false, true, false}));
}

}  // namespace
}  // namespace qb::toolkit
