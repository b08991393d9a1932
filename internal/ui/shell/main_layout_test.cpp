#include "internal/ui/shell/main_layout.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::shell {
namespace {

using namespace std::chrono_literals;
using toolkit::Color;
using toolkit::Rect;

// The three inks must differ from each other and from the other colours drawn, since Painted tells
// areas apart by colour alone.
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

// Takes the full width but a fixed 40 dp of height, so the offset of whatever lies below it can be
// worked out.
class StripBanner final : public Banner {
 public:
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    const toolkit::Point size{ctx.constraints.max.x, ctx.Dp(40)};
    toolkit::Fill(ctx, {0, 0, size.x, size.y}, kBannerInk);
    return {size, 0};
  }
};

// The parameter is the pixel density. The window is sized in dp, so expected positions are
// computed with Px instead of being written as pixels.
class MainLayoutTest : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override {
    driver_ = toolkit::testing::Headless::New({.sizeDp = {1000, 700}, .density = GetParam()});
  }
  // Set id_ before calling this with a panel: the layout gets a view of id_, not the panel's own
  // ID. A null panel passes an empty id and no active screen.
  const toolkit::DrawRecord& Frame(Panel* panel, std::span<Banner* const> banners = {}) {
    auto drawn = driver_->Frame([&](toolkit::Context& ctx) {
      LayoutMain(ctx, driver_->theme(),
                 {.sidebar =
                      [&](toolkit::Context& c) {
                        toolkit::Fill(c, {0, 0, c.Dp(100), c.constraints.max.y}, kSidebarInk);
                        return toolkit::Dimensions{{c.Dp(100), c.constraints.max.y}, 0};
                      },
                  .banners = banners,
                  .activeID = panel != nullptr ? std::string_view(id_) : std::string_view(),
                  .active = panel,
                  .pageEntry = &tween_});
    });
    EXPECT_TRUE(drawn) << drawn.error().Message();
    return driver_->Record();
  }
  // Returns the first match in drawing order, or nothing if the colour was not painted. With two
  // banners of the same ink, that is the one drawn first.
  std::optional<Rect> Painted(Color color) const {
    for (const auto& item : driver_->Record().items) {
      if (item.color == color) return item.rect;
    }
    return std::nullopt;
  }
  int Px(float dp) const { return toolkit::Metric{GetParam(), GetParam()}.Dp(dp); }

  std::unique_ptr<toolkit::testing::Headless> driver_;
  components::Tween tween_;
  std::string id_;
};

TEST_P(MainLayoutTest, TheActiveScreenSitsInItsInsetBesideTheDivider) {
  const toolkit::Point size = driver_->SizePx();
  // The columns are the id and its top, side and bottom insets in dp. At density 1 the content
  // starts at 100 + 1 = 101, so "checkout" fills from (117, 16) to (984, 684) in the 1000 by 700
  // window.
  for (const auto& [id, top, side, bottom] : std::vector<std::tuple<std::string, float, float, float>>{
           {"checkout", 16, 16, 16}, {"dashboard", 20, 24, 24}, {"orders", 20, 24, 24}}) {
    SCOPED_TRACE(id);
    id_ = id;
    FillingPanel panel(id);
    tween_.Reset(1);  // at rest: no page-entry shift
    Frame(&panel);
    const int content = Px(100) + Px(1);
    EXPECT_EQ(Painted(kPanelInk), (Rect{content + Px(side), Px(top), size.x - Px(side), size.y - Px(bottom)}));
  }

  const Color want = components::P(driver_->theme()).Divider;
  // The alpha is halved in integers, so an odd value rounds down; the lookup needs that exact
  // colour.
  const auto rule = Painted({want.r, want.g, want.b, static_cast<std::uint8_t>(want.a / 2)});
  EXPECT_EQ(rule, (Rect{Px(100), 0, Px(100) + Px(1), size.y})) << "1 dp wide, the full height, at half alpha";
}

TEST_P(MainLayoutTest, BannersStackAboveTheScreenAndNoScreenLeavesTheContentEmpty) {
  const toolkit::Point size = driver_->SizePx();
  StripBanner first, second;
  Banner* const banners[] = {&first, &second};
  id_ = "orders";
  FillingPanel panel(id_);
  tween_.Reset(1);
  Frame(&panel, banners);
  // Both banners push the screen down before its own top inset: 40 + 40 + 20 = 100 px at density
  // 1.
  EXPECT_EQ(Painted(kPanelInk)->y0, Px(40) * 2 + Px(20));
  EXPECT_EQ(Painted(kBannerInk), (Rect{Px(100) + Px(1), 0, size.x, Px(40)}));

  // The banners are still passed, so a missing panel ink shows that only the screen is left out.
  Frame(nullptr, banners);
  EXPECT_EQ(Painted(kPanelInk), std::nullopt);
}

TEST_P(MainLayoutTest, ANewScreenSlidesInFromTheRight) {
  id_ = "orders";
  FillingPanel panel(id_);
  const int rest = Px(100) + Px(1) + Px(24);
  // A fresh tween, unlike the Reset(1) of the other tests, so the entry starts with the first
  // frame drawn.
  tween_ = {};
  // Ease-out cubic over 160 ms: 0, 0.875 at 80 ms, 1 at the end.
  for (const auto& [at, share] : std::vector<std::pair<clock::Duration, float>>{{0ms, 1}, {80ms, 0.125f}, {80ms, 0}}) {
    driver_->Steady().Advance(at);
    Frame(&panel);
    EXPECT_EQ(Painted(kPanelInk)->x0 - rest, static_cast<int>(static_cast<float>(Px(8)) * share));
  }
}

INSTANTIATE_TEST_SUITE_P(Densities, MainLayoutTest, ::testing::Values(1.0f, 2.0f));

}  // namespace
}  // namespace qb::shell
