/*
 * Checks where LayoutMain puts the sidebar's divider, the alert, the screen and the banners, and
 * when they take presses. The fake parts paint themselves in inks of their own, and the fixture
 * draws frames on a headless driver, then looks up an ink in the draw record to get the rectangle
 * it covered. Tap tests click at a computed point, draw two more frames and read the click
 * counters. Time moves through the driver's steady clock, which the tests advance to let a guard
 * or the page entry run its course.
 */
#include "internal/ui/shell/window/main_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <optional>
#include <tuple>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/testing/area_moves.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::shell {
namespace {

using namespace std::chrono_literals;
using toolkit::Color;
using toolkit::Rect;

// One ink for each part, since Painted tells the parts apart by colour alone.
constexpr Color kSidebarInk = toolkit::Rgb(0x112233);
constexpr Color kBannerInk = toolkit::Rgb(0x445566);
constexpr Color kPanelInk = toolkit::Rgb(0x778899);

// Fills all it is given, so the draw record shows where it was placed.
class FillingPanel final : public Panel {
 public:
  explicit FillingPanel(std::string id) : id_(std::move(id)) {}
  std::string ID() const override { return id_; }
  std::string Icon() const override { return ""; }
  std::string Title() const override { return id_; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    toolkit::Fill(ctx, {0, 0, ctx.constraints.max.x, ctx.constraints.max.y}, kPanelInk);
    return {ctx.constraints.max, 0};
  }

 private:
  std::string id_;
};

// As wide as its room and 40 dp high, so two of them stack to 80 dp, lower than the 20 dp at which
// a screen's inset content begins.
class StripBanner final : public Banner {
 public:
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    const toolkit::Point size{ctx.constraints.max.x, ctx.Dp(40)};
    toolkit::Fill(ctx, {0, 0, size.x, size.y}, kBannerInk);
    return {size, 0};
  }
};

// The parameter is the pixel density. The tween and the band live as long as the test, so what one
// frame leaves in them, such as the last banner height, acts on the next.
class MainLayoutTest : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1000, 700}, .density = GetParam()});
  }
  void Layout(toolkit::Context& ctx, Panel* panel, std::span<Banner* const> banners, Banner* alert = nullptr) {
    LayoutMain(ctx, driver_->theme(),
               {.sidebar =
                    [&](toolkit::Context& c) {
                      // The sidebar is 100 dp wide whatever it is offered, so with the 1 dp
                      // divider the content starts at Px(100) + Px(1) in all the tests.
                      toolkit::Fill(c, {0, 0, c.Dp(100), c.constraints.max.y}, kSidebarInk);
                      return toolkit::Dimensions{{c.Dp(100), c.constraints.max.y}, 0};
                    },
                .alert = alert,
                .banners = banners,
                .activeID = panel != nullptr ? std::string_view(id_) : std::string_view(),
                .active = panel,
                .pageEntry = &tween_,
                .band = &band_});
  }
  const toolkit::DrawRecord& Frame(Panel* panel, std::span<Banner* const> banners = {}, Banner* alert = nullptr) {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) { Layout(ctx, panel, banners, alert); });
    EXPECT_TRUE(drawn) << drawn.error().Message();
    return driver_->Record();
  }
  // Gives the first item of that colour in drawing order: with two strip banners that is the upper
  // one.
  std::optional<Rect> Painted(Color color) const {
    for (const auto& item : driver_->Record().items) {
      if (item.color == color) return item.rect;
    }
    return std::nullopt;
  }
  int Px(float dp) const { return toolkit::Metric{GetParam(), GetParam()}.Dp(dp); }

  std::unique_ptr<toolkit::testing::Headless> driver_;
  components::Tween tween_;
  BannerBand band_;
  std::string id_;
};

TEST_P(MainLayoutTest, TheActiveScreenSitsInItsInsetBesideTheDivider) {
  const toolkit::Point size = driver_->SizePx();
  for (const auto& [id, top, side, bottom] : std::vector<std::tuple<std::string, float, float, float>>{
           {"checkout", 16, 16, 16}, {"dashboard", 20, 24, 24}, {"orders", 20, 24, 24}}) {
    SCOPED_TRACE(id);
    id_ = id;
    FillingPanel panel(id);
    tween_.Reset(1);  // at rest: no page-entry shift
    Frame(&panel);
    const int content = Px(100) + Px(1);
    // For "checkout" at density 1 the content starts at 101, so the panel spans 117 to 984 across
    // and 16 to 684 down in a window of 1000 by 700.
    EXPECT_EQ(Painted(kPanelInk), (Rect{content + Px(side), Px(top), size.x - Px(side), size.y - Px(bottom)}));
  }

  const Color want = components::P(driver_->theme()).Divider;
  // Integer division by 2 matches the shift in SidebarDividerColor, odd alphas included.
  const auto rule = Painted({want.r, want.g, want.b, static_cast<std::uint8_t>(want.a / 2)});
  EXPECT_EQ(rule, (Rect{Px(100), 0, Px(100) + Px(1), size.y})) << "1 dp wide, the full height, at half alpha";
}

TEST_P(MainLayoutTest, BannersStackOverTheTopOfTheScreenAndNoScreenLeavesTheContentEmpty) {
  const toolkit::Point size = driver_->SizePx();
  StripBanner first, second;
  Banner* const banners[] = {&first, &second};
  id_ = "orders";
  FillingPanel panel(id_);
  tween_.Reset(1);
  Frame(&panel, banners);
  EXPECT_EQ(Painted(kPanelInk)->y0, Px(20)) << "the screen keeps its place under them";
  EXPECT_EQ(Painted(kBannerInk), (Rect{Px(100) + Px(1), 0, size.x, Px(40)}));
  const auto& items = driver_->Record().items;
  const auto panelAt = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.color == kPanelInk; });
  const auto bannerAt = std::find_if(items.begin(), items.end(), [](const auto& i) { return i.color == kBannerInk; });
  EXPECT_LT(panelAt, bannerAt) << "drawn over the screen";
  // The search ends at the first banner's ink, so a backing drawn after it, which would hide the
  // banner, does not count.
  EXPECT_TRUE(std::any_of(items.begin(), bannerAt, [&](const auto& i) {
    return i.color == driver_->theme().palette.bg && i.rect == Rect{Px(100) + Px(1), 0, size.x, Px(40)};
  })) << "on an opaque backing";

  // With no active screen the banners are still laid out, but no panel ink may appear.
  Frame(nullptr, banners);
  EXPECT_EQ(Painted(kPanelInk), std::nullopt);
}

// Two places to tap on a screen, one at its top, one lower down.
class TappablePanel final : public Panel {
 public:
  std::string ID() const override { return "orders"; }
  std::string Icon() const override { return ""; }
  std::string Title() const override { return "orders"; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    for (int i = 0; i < 2; ++i) {
      if (buttons[i].Clicked(ctx)) ++clicks[i];
      // The buttons are 40 dp high and start at 0 and 100 dp, so a tap 10 dp into either one stays
      // clear of the other.
      toolkit::Place(ctx, toolkit::Constraints::Exact({ctx.Dp(200), ctx.Dp(40)}), {0, ctx.Dp(i * 100.0f)},
                     [&](toolkit::Context& c) {
                       return buttons[i].Layout(c, [](toolkit::Context& b) { return toolkit::Dimensions{b.constraints.max, 0}; });
                     });
    }
    return {ctx.constraints.max, 0};
  }
  toolkit::Clickable buttons[2];
  int clicks[2] = {0, 0};
};

// A banner that shows when told, all of it one clickable.
class ArrivingBanner final : public Banner {
 public:
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    if (button.Clicked(ctx)) ++clicks;
    // An empty size makes LayoutBanners draw no backing and leaves the band's height at 0, as if
    // there were no banner.
    if (!shown) return {};
    return button.Layout(ctx, [](toolkit::Context& c) {
      const toolkit::Point size{c.constraints.max.x, c.Dp(116)};
      toolkit::Fill(c, {0, 0, size.x, size.y}, kBannerInk);
      return toolkit::Dimensions{size, 0};
    });
  }
  bool shown = false;
  int clicks = 0;
  toolkit::Clickable button;
};

// An order arrives while the cashier is about to tap: the screen stays where
// it is, and the banner that now lies over the tap's place takes no press
// for a moment, so the tap is not taken by it either.
TEST_P(MainLayoutTest, ABannerThatComesMovesNothingAndTakesNoPressAtFirst) {
  TappablePanel panel;
  ArrivingBanner banner;
  Banner* const banners[] = {&banner};
  id_ = "orders";
  tween_.Reset(1);
  Frame(&panel, banners);
  const toolkit::DrawRecord before = driver_->Record();
  banner.shown = true;
  const std::vector<std::string> moves = toolkit::testing::MovesOver(
      *driver_, [&](toolkit::Context& ctx) { Layout(ctx, &panel, banners); }, before, 3s);
  EXPECT_THAT(moves, ::testing::IsEmpty());

  const auto tapTop = [&] {
    // At density 1 this is (135, 30): within the panel's top button, which spans 20 to 60 down,
    // and also within the banner, which spans 0 to 116 when shown.
    driver_->Click({Px(100) + Px(1) + Px(24) + Px(10), Px(20) + Px(10)});
    Frame(&panel, banners);
    Frame(&panel, banners);
  };
  // The guard from the first arrival may have run out by now. A frame without the banner takes
  // heightPx back to 0, so the next one counts as growth and stamps grewAt anew.
  banner.shown = false;  // and comes again
  Frame(&panel, banners);
  banner.shown = true;
  Frame(&panel, banners);
  tapTop();
  EXPECT_EQ(banner.clicks, 0) << "just come";
  EXPECT_EQ(panel.clicks[0], 0) << "nor by what lies under it";
  // Moves the clock on by the guard's length, and the frame after it is laid out at the new time
  // before the second tap.
  driver_->Steady().Advance(components::kPressGuard);
  Frame(&panel, banners);
  tapTop();
  EXPECT_EQ(banner.clicks, 1) << "once it has been seen";
}

// When hidden it has no height, so the screen moves back up; hiding and showing it is how the test
// makes the screen move.
class AlertStrip final : public Banner {
 public:
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    if (!shown) return {};
    const toolkit::Point size{ctx.constraints.max.x, ctx.Dp(30)};
    toolkit::Fill(ctx, {0, 0, size.x, size.y}, kAlertInk);
    return {size, 0};
  }
  static constexpr Color kAlertInk = toolkit::Rgb(0xaa0000);
  bool shown = true;
};

// The alert stays up while it has something to say, so it lies over
// nothing: the screen and the other banners move below it, and the screen
// takes no press for a moment after it moved.
TEST_P(MainLayoutTest, TheAlertKeepsASpaceOfItsOwnAboveTheScreenAndTheBanners) {
  const toolkit::Point size = driver_->SizePx();
  const int content = Px(100) + Px(1);
  AlertStrip alert;
  StripBanner banner;
  Banner* const banners[] = {&banner};
  id_ = "orders";
  FillingPanel filling(id_);
  tween_.Reset(1);
  Frame(&filling, banners, &alert);
  EXPECT_EQ(Painted(AlertStrip::kAlertInk), (Rect{content, 0, size.x, Px(30)}));
  // At density 1 the alert takes 0 to 30, so the screen's 20 dp inset puts the panel at 50, while
  // the banner starts at 30, right under the alert, and covers the panel's top.
  EXPECT_EQ(Painted(kPanelInk), (Rect{content + Px(24), Px(30) + Px(20), size.x - Px(24), size.y - Px(24)}));
  EXPECT_EQ(Painted(kBannerInk), (Rect{content, Px(30), size.x, Px(70)}));

  TappablePanel panel;
  alert.shown = false;
  // Dropping the alert changes alertPx from Px(30) to 0, which itself starts a guard. The clock is
  // moved past that one, so the guard tested below comes from the alert's return.
  Frame(&panel, {}, &alert);
  driver_->Steady().Advance(components::kPressGuard);
  alert.shown = true;
  Frame(&panel, {}, &alert);
  const auto tapLower = [&] {
    // The lower button at density 1 starts at 30 + 20 + 100 = 150 and ends at 190, so a tap at 160
    // hits it where it lies after the move.
    driver_->Click({content + Px(24) + Px(10), Px(30) + Px(20) + Px(110)});
    Frame(&panel, {}, &alert);
    Frame(&panel, {}, &alert);
  };
  tapLower();
  EXPECT_EQ(panel.clicks[1], 0) << "just moved";
  driver_->Steady().Advance(components::kPressGuard);
  // Lays the screen out once with the guard's time over, so that the next click meets a button
  // that takes presses.
  Frame(&panel, {}, &alert);
  tapLower();
  EXPECT_EQ(panel.clicks[1], 1) << "once it has been seen where it is";
}

TEST_P(MainLayoutTest, ANewScreenSlidesInFromTheRight) {
  id_ = "orders";
  FillingPanel panel(id_);
  const int rest = Px(100) + Px(1) + Px(24);
  // A fresh tween, unlike the Reset(1) of the other tests, so that the entry runs from its
  // beginning.
  tween_ = {};
  // Ease-out cubic over 160 ms: 0, 0.875 at 80 ms, 1 at the end.
  for (const auto& [at, share] : std::vector<std::pair<clock::Duration, float>>{{0ms, 1}, {80ms, 0.125f}, {80ms, 0}}) {
    // The steps add up: the frames fall at 0, 80 and 160 ms after the start.
    driver_->Steady().Advance(at);
    Frame(&panel);
    // The share is what remains of the shift, 1 - v: 8, 1 and 0 px at density 1, and 16, 2 and 0
    // px at density 2.
    EXPECT_EQ(Painted(kPanelInk)->x0 - rest, static_cast<int>(static_cast<float>(Px(8)) * share));
  }
}

// At density 1 a dp equals a pixel, so a length left unconverted would go unnoticed; at density 2
// it comes out half as long as expected.
INSTANTIATE_TEST_SUITE_P(Densities, MainLayoutTest, ::testing::Values(1.0f, 2.0f));

}  // namespace
}  // namespace qb::shell
