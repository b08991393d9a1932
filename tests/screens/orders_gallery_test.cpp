/*
 * Shoots every orders scene in one palette and compares the shots by colour counts and by
 * differing pixels. The shots are collected first, because a detail scene is mostly judged against
 * the plain two-column order and a list scene against the empty list.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/toolkit/unit.h"
#include "tests/screens/orders_stage.h"
#include "tests/screens/palette_gallery.h"
#include "tests/screens/shot_checks.h"

namespace qb::screens {
namespace {

// One density for the stage and for the sidebar's width, so both are in the same pixels.
constexpr float kDensity = 1;

class OrdersGalleryTest : public PaletteGalleryTest {};

// Every scene of the orders screen in the palette, each showing what sets
// it apart: the badges, the banner, the states of the detail view, its
// columns, the reprint lines and the void card.
TEST_P(OrdersGalleryTest, EachSceneShowsInThePalette) {
  const bool dark = GetParam();
  const components::Palette& p = dark ? components::kDarkPalette : components::kLightPalette;
  std::map<std::string, print::Image, std::less<>> shots;
  for (const OrdersScene& scene : OrdersScenes()) {
    SCOPED_TRACE(scene.name);
    auto stage = OrdersStage::New(scene, kDensity);
    ASSERT_TRUE(stage) << stage.error().Message();
    auto shot = (*stage)->Shoot(dark);
    ASSERT_TRUE(shot) << shot.error().Message();
    shots.emplace(std::string(scene.name), std::move(*shot));
  }
  // Falls short if two scenes share a name, as emplace keeps only the first shot.
  ASSERT_EQ(shots.size(), OrdersScenes().size());
  const print::Image& list = shots.at("orders-list");
  // Sized from the list's shot and used for the wide scenes only; the one-column scene has a
  // smaller window and takes no part in the checks that use it.
  const toolkit::Rect content{toolkit::Metric{kDensity, kDensity}.Dp(shell::Sidebar::kCollapsedWidthDp) + 2, 0,
                              list.Width(), list.Height()};
  auto ink = [&](const char* scene, toolkit::Color colour) { return CountColour(shots.at(scene), content, colour); };
  auto differ = [&](const char* a, const char* b, int atLeast) {
    EXPECT_GT(Differing(shots.at(a), shots.at(b), content), atLeast) << a << " and " << b;
  };
  for (const auto& [name, shot] : shots) {
    // Takes each shot's own size, since the one-column shot is 1024 by 760 and the others 1280 by
    // 800.
    const toolkit::Rect area{content.x0, 0, shot.Width(), shot.Height()};
    EXPECT_GT(CountColour(shot, area, p.Background), shot.Width() * 100) << name << ": the content's background";
  }
  // Two badges each: pending and awaiting payment, cancelled and refunded.
  for (const std::uint32_t badge : {0xF59E0Bu, 0xEF4444u}) {
    EXPECT_GT(ink("orders-list", toolkit::Rgb(badge)), 10) << std::hex << badge << ": its badge labels";
    EXPECT_EQ(ink("orders-list-empty", toolkit::Rgb(badge)), 0) << std::hex << badge;
  }
  EXPECT_GT(ink("order-two-columns", components::BrandPrimary), 40) << "the order number";
  // Both scenes stage the same order, so the count without a reprint line is the baseline and the
  // line has to add to it.
  EXPECT_GT(ink("order-reprint-queued", components::StatusSuccess), ink("order-two-columns", components::StatusSuccess))
      << "the success line";
  EXPECT_GT(ink("order-reprint-failed", components::StatusDanger), ink("order-two-columns", components::StatusDanger))
      << "the failure line";
  differ("orders-list-banner", "orders-list-empty", 1000);
  differ("orders-list", "orders-list-empty", 5000);
  // These scenes open the same order ID and differ only in the loading flag or the error text.
  differ("order-loading", "order-gone", 1000);
  differ("order-failed", "order-gone", 1000);
  // Only a line of text sets the two apart, hence the low bar.
  differ("order-reprint-stations", "order-two-columns", 300);
  differ("order-void-card", "order-two-columns", 2000);
}

// false is the light palette, true the dark one.
INSTANTIATE_TEST_SUITE_P(Palettes, OrdersGalleryTest, ::testing::Values(false, true));

}  // namespace
}  // namespace qb::screens
