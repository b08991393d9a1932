#include "internal/ui/toolkit/window/window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL2/SDL.h>

#include "internal/testsupport/testsupport.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/window/screenshot.h"
#include "internal/ui/toolkit/testing/image_compare.h"
#include "internal/ui/toolkit/testing/recording_calls.h"

namespace qb::toolkit {
namespace {

using std::chrono::milliseconds;
using Names = std::vector<std::string>;

constexpr Color kBg{0xF4, 0xF3, 0xFA, 255};
constexpr Color kInk{0x8B, 0x5C, 0xF6, 255};
constexpr Color kDark{0x18, 0x15, 0x22, 255};

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testsupport::GuiSkipped()) GTEST_SKIP() << "QB_SKIP_GUI=1";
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

// A window event as SDL sends it for `window`.
void PushWindowEvent(SDL_Window* window, Uint8 event, Point data) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(window);
  e.window.event = event;
  e.window.data1 = data.x;
  e.window.data2 = data.y;
  SDL_PushEvent(&e);
}

// The window that was made last: it holds the current GL context.
SDL_Window* SdlWindow() { return SDL_GL_GetCurrentWindow(); }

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

SDL_Event KeyEventOf(Uint32 type, SDL_Keycode sym, Uint16 mod = 0) {
  SDL_Event e{};
  e.type = type;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}
SDL_Event SideButtonOf(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_X1;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}
SDL_Event WheelEventOf(Point at, int x, int y, float preciseX, float preciseY, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.x = x;
  e.wheel.y = y;
  e.wheel.preciseX = preciseX;
  e.wheel.preciseY = preciseY;
  e.wheel.direction = direction;
  e.wheel.mouseX = at.x;
  e.wheel.mouseY = at.y;
  return e;
}

// What the window makes of SDL's Back key, side button, bracket keys and
// wheel, pushed as SDL would give them between two frames. A scrollable area
// covers the left half of the window.
TEST_F(GuiTest, BackKeysAndTheWheelReachTheFrameAsSDLGaveThem) {
  const struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<KeyEvent> keys;
    std::vector<WheelMove> wheels;
  } cases[] = {
      {"the Back key, pressed and released",
       {KeyEventOf(SDL_KEYDOWN, SDLK_AC_BACK), KeyEventOf(SDL_KEYUP, SDLK_AC_BACK)},
       {{Key::kBack, 0, 0, true}, {Key::kBack, 0, 0, false}}, {}},
      {"the mouse's first side button, pressed and released",
       {SideButtonOf(SDL_MOUSEBUTTONDOWN), SideButtonOf(SDL_MOUSEBUTTONUP)},
       {{Key::kBack, 0, 0, true}, {Key::kBack, 0, 0, false}}, {}},
      {"brackets and slash from the key's symbol, with Command",
       {KeyEventOf(SDL_KEYDOWN, SDLK_LEFTBRACKET, KMOD_LCTRL), KeyEventOf(SDL_KEYDOWN, SDLK_RIGHTBRACKET),
        KeyEventOf(SDL_KEYDOWN, SDLK_SLASH)},
       {{Key::kCharacter, U'[', kCommand, true}, {Key::kCharacter, U']', 0, true}, {Key::kCharacter, U'/', 0, true}},
       {}},
      {"a precise wheel over the area", {WheelEventOf({10, 10}, 0, 1, 0, 1.5f)}, {}, {{0, -1.5f}}},
      {"a wheel with whole notches only", {WheelEventOf({10, 10}, 1, -2, 0, 0)}, {}, {{1, 2}}},
      {"a flipped wheel", {WheelEventOf({10, 10}, 0, 1, 0, 1, SDL_MOUSEWHEEL_FLIPPED)}, {}, {{0, 1}}},
      {"a wheel over no scrollable area", {WheelEventOf({50, 10}, 0, 1, 0, 1)}, {}, {}},
  };
  auto window = Window::New({.sizeDp = {64, 48}, .offscreen = true, .density = 1}, fonts);
  ASSERT_TRUE(window) << window.error().Message();
  Window& w = **window;
  const int area = 0;
  std::size_t next = 0;
  std::vector<std::vector<KeyEvent>> keys;
  std::vector<std::vector<WheelMove>> wheels;
  // Each case ends with F12, so that a frame of the window's own events is
  // not taken for the case's.
  const KeyEvent end{Key::kF12, 0, 0, true};
  Status run = w.Run([&](Context& ctx) {
    std::vector<KeyEvent> seen = ctx.source.Keys();
    const bool caseSeen = !seen.empty() && seen.back() == end;
    if (caseSeen) {
      seen.pop_back();
      keys.push_back(seen);
      wheels.emplace_back();
      for (const InputEvent& e : ctx.source.Events(&area)) {
        if (e.kind == InputEvent::Kind::kWheel) wheels.back().push_back(e.wheel);
      }
    }
    AddScrollArea(ctx, &area, {0, 0, 32, 48});
    if (next > 0 && !caseSeen) return;
    if (next == std::size(cases)) {
      w.Close();
      return;
    }
    for (SDL_Event e : cases[next].events) SDL_PushEvent(&e);
    SDL_Event e = KeyEventOf(SDL_KEYDOWN, SDLK_F12);
    SDL_PushEvent(&e);
    ++next;
  });
  ASSERT_TRUE(run) << run.error().Message();
  ASSERT_EQ(keys.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(keys[i], cases[i].keys);
    EXPECT_EQ(wheels[i], cases[i].wheels);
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

// Opening maximised is asked of SDL as well, but the offscreen driver cannot
// maximise, so only the title and the sizes show here.
TEST_F(GuiTest, TheWindowOpensWithItsTitleSizeAndMinimumSizeInDp) {
  auto window = Window::New(
      {.title = "Till 3", .sizeDp = {160, 100}, .minSizeDp = {120, 0}, .maximized = true, .offscreen = true, .density = 2},
      fonts);
  ASSERT_TRUE(window) << window.error().Message();
  SDL_Window* sdl = SdlWindow();
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Till 3");
  Point size, least;
  SDL_GetWindowSize(sdl, &size.x, &size.y);
  SDL_GetWindowMinimumSize(sdl, &least.x, &least.y);
  EXPECT_EQ(size, (Point{320, 200}));
  EXPECT_EQ(least, (Point{240, 1})) << "no height limit";
}

// Each window event becomes the configuration it reports, in SDL's order;
// what an event does not name stays as the event before left it. The
// offscreen driver makes only the size change itself, so the other events
// are pushed as SDL sends them.
TEST_F(GuiTest, WindowEventsBecomeConfigurationEventsInTheirOrder) {
  auto window = Window::New({.sizeDp = {64, 48}, .offscreen = true, .density = 1}, fonts);
  ASSERT_TRUE(window) << window.error().Message();
  Window& w = **window;
  SDL_Window* sdl = SdlWindow();
  using enum WindowMode;
  const struct {
    const char* name;
    Uint8 event;
    Point data;
    std::optional<WindowConfig> config;
  } rows[] = {
      {"size changed", SDL_WINDOWEVENT_SIZE_CHANGED, {200, 100}, WindowConfig{{200, 100}, kWindowed, false}},
      {"resized, which repeats a size change", SDL_WINDOWEVENT_RESIZED, {200, 100}, std::nullopt},
      {"focus gained", SDL_WINDOWEVENT_FOCUS_GAINED, {}, WindowConfig{{200, 100}, kWindowed, true}},
      {"maximised", SDL_WINDOWEVENT_MAXIMIZED, {}, WindowConfig{{200, 100}, kMaximized, true}},
      {"exposed", SDL_WINDOWEVENT_EXPOSED, {}, std::nullopt},
      {"minimised", SDL_WINDOWEVENT_MINIMIZED, {}, WindowConfig{{200, 100}, kMinimized, true}},
      {"focus lost", SDL_WINDOWEVENT_FOCUS_LOST, {}, WindowConfig{{200, 100}, kMinimized, false}},
      {"restored", SDL_WINDOWEVENT_RESTORED, {}, WindowConfig{{200, 100}, kWindowed, false}},
  };
  std::vector<std::pair<std::string, WindowConfig>> want{{"real resize", {{80, 60}, kWindowed, false}}};
  for (const auto& row : rows) {
    if (row.config) want.emplace_back(row.name, *row.config);
  }
  std::vector<WindowConfig> seen;
  std::vector<std::thread::id> threads;
  w.OnConfig([&](const WindowConfig& config) {
    seen.push_back(config);
    threads.push_back(std::this_thread::get_id());
  });
  int frames = 0;
  Status run = w.Run([&](Context&) {
    if (++frames > 1) {
      w.Close();
      return;
    }
    SDL_SetWindowSize(sdl, 80, 60);
    for (const auto& row : rows) PushWindowEvent(sdl, row.event, row.data);
  });
  ASSERT_TRUE(run) << run.error().Message();
  ASSERT_EQ(seen.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].first);
    EXPECT_EQ(seen[i].sizePx, want[i].second.sizePx);
    EXPECT_EQ(seen[i].mode, want[i].second.mode);
    EXPECT_EQ(seen[i].focused, want[i].second.focused);
  }
  EXPECT_EQ(threads, std::vector<std::thread::id>(want.size(), std::this_thread::get_id()));
}

// Show, Flash and Close asked from another thread while Run runs: each runs
// on the window's thread at its next turn, and Run returns after the Close.
TEST_F(GuiTest, OperationsAskedFromAnotherThreadRunOnTheWindowsThread) {
  testing::RecordingCalls calls;
  calls.SetFlags({.minimized = true});
  auto window = Window::New({.sizeDp = {64, 48}, .offscreen = true, .calls = &calls}, fonts);
  ASSERT_TRUE(window) << window.error().Message();
  Window& w = **window;
  std::atomic<int> frames{0};
  std::jthread asker([&] {
    for (int i = 0; i < 500 && frames.load() == 0; ++i) std::this_thread::sleep_for(milliseconds(10));
    w.Show();
    w.Flash();
    w.Close();
  });
  Status run = w.Run([&](Context&) { ++frames; });
  asker.join();
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(calls.Names(), (Names{"Restore", "Show", "Raise", "Flash"}));
  for (const auto& call : calls.Calls()) EXPECT_EQ(call.thread, std::this_thread::get_id()) << call.name;
}

// SDL's own calls on the offscreen driver: Show and Raise change nothing,
// and Flash is refused, which is a debug record and no error.
TEST_F(GuiTest, AFlashTheDriverRefusesIsADebugRecord) {
  auto log = std::make_shared<testsupport::RecordingHandler>();
  auto window = Window::New({.sizeDp = {64, 48}, .offscreen = true, .logger = logging::Logger(log)}, fonts);
  ASSERT_TRUE(window) << window.error().Message();
  Window& w = **window;
  int frames = 0;
  Status run = w.Run([&](Context&) {
    if (++frames == 1) {
      w.Show();
      w.Flash();
    } else {
      w.Close();
    }
  });
  ASSERT_TRUE(run) << run.error().Message();
  const std::vector<logging::Record> records = log->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, logging::Level::kDebug);
  EXPECT_NE(std::get<std::string>(testsupport::AttrOf(records[0], "error")).find("That operation is not supported"),
            std::string::npos);
}

}  // namespace
}  // namespace qb::toolkit
