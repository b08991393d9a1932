#pragma once

// The sidebar alone over the headless driver, laid out as the main layout
// lays it out, with every callback recorded by name.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/components/palette.h"
#include "internal/ui/shell/sidebar/sidebar.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::shell::testing {

class SidebarHarness {
 public:
  struct Options {
    float density = 1;
    toolkit::Point sizeDp{800, 1100};  // tall enough for the whole expanded column
    SidebarImages images{};
  };

  explicit SidebarHarness(Options options)
      : density_(options.density),
        driver_(toolkit::testing::Headless::New({.sizeDp = options.sizeDp, .density = options.density})),
        sidebar_(NewSidebar(*driver_, "1.4.6 (34c1c96)", nullptr, nullptr, options.images)) {}
  SidebarHarness() : SidebarHarness(Options{}) {}

  Sidebar& sidebar() { return *sidebar_; }
  toolkit::testing::Headless& driver() { return *driver_; }
  const toolkit::DrawRecord& record() const { return driver_->Record(); }
  const std::vector<std::string>& calls() const { return calls_; }
  int Dp(float dp) const { return toolkit::Metric{density_, density_}.Dp(dp); }

  // Every callback appends its name (and its argument) to calls().
  void RecordCallbacks() {
    Sidebar& s = *sidebar_;
    s.OnNavClick = [this](const std::string& id) { calls_.push_back("nav " + id); };
    s.OnThemeToggle = [this] { calls_.push_back("theme"); };
    s.OnModeSwitch = [this](const AppMode& mode) { calls_.push_back("mode " + mode); };
    s.OnSwitchUser = [this] { calls_.push_back("sign out"); };
    s.OnSwitchStore = [this] { calls_.push_back("store"); };
    s.OnChangeMode = [this] { calls_.push_back("change mode"); };
    s.OnUpdateInstall = [this] { calls_.push_back("install"); };
    s.OnUpdateRetry = [this] { calls_.push_back("retry"); };
  }

  void SetDark(bool dark) {
    driver_->theme().palette = components::ToolkitPalette(dark ? components::kDarkPalette : components::kLightPalette);
  }

  // One frame, with the main layout's constraints: the window's height, up
  // to its width. The first is drawn twice, so that its fonts are baked.
  toolkit::Dimensions Frame() {
    if (driver_->Frames() == 0) drawFrame();
    return drawFrame();
  }

 private:
  toolkit::Dimensions drawFrame() {
    toolkit::Dimensions drawn{};
    auto frame = driver_->Frame([&](toolkit::Context& ctx) {
      const toolkit::Point size = ctx.constraints.max;
      ctx.constraints = {{0, size.y}, {size.x, size.y}};
      drawn = sidebar_->Layout(ctx, driver_->theme());
    });
    EXPECT_TRUE(frame) << frame.error().Message();
    return drawn;
  }

 public:
  // The area `owner` took in the last frame; empty when it drew none.
  toolkit::Rect AreaOf(toolkit::Tag owner) const {
    for (const toolkit::RecordedArea& area : record().areas) {
      if (area.owner == owner) return area.rect;
    }
    return {};
  }
  bool Drew(toolkit::Tag owner) const { return !AreaOf(owner).Empty(); }
  static toolkit::Point Middle(toolkit::Rect r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

  // Clicks at the middle of the area; acted on at the next frame.
  void Click(toolkit::Tag owner) {
    const toolkit::Rect area = AreaOf(owner);
    ASSERT_FALSE(area.Empty()) << "no area drawn for the clickable";
    driver_->Click(Middle(area));
  }
  // The pointer over the area, held there until the hover has eased in.
  void Hover(toolkit::Tag owner) {
    const toolkit::Rect area = AreaOf(owner);
    ASSERT_FALSE(area.Empty()) << "no area drawn for the clickable";
    driver_->Move(Middle(area));
    Frame();
    driver_->Steady().Advance(std::chrono::milliseconds(400));
    Frame();
  }

  // The texts drawn in the last frame with this line, in drawing order.
  std::vector<toolkit::DrawnItem> Texts(std::string_view line) const {
    std::vector<toolkit::DrawnItem> found;
    for (const toolkit::DrawnItem& item : record().items) {
      if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == line) found.push_back(item);
    }
    return found;
  }
  bool Shows(std::string_view line) const { return !Texts(line).empty(); }
  // Every drawn shape of a kind that lies wholly inside `area`.
  std::vector<toolkit::DrawnItem> Inside(toolkit::Rect area, toolkit::DrawnItem::Kind kind) const {
    std::vector<toolkit::DrawnItem> found;
    for (const toolkit::DrawnItem& item : record().items) {
      if (item.kind == kind && area.Intersect(item.rect) == item.rect) found.push_back(item);
    }
    return found;
  }

 private:
  float density_;
  std::unique_ptr<toolkit::testing::Headless> driver_;
  std::unique_ptr<Sidebar> sidebar_;
  std::vector<std::string> calls_;
};

}  // namespace qb::shell::testing
