#include "internal/ui/toolkit/testing/headless.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qb::toolkit::testing {
namespace {

const auto kEmpty = [](Context&) {};

// Resizes, mode changes and focus reach the listener at once and in order,
// each asks for a frame, and the next frame has the new size.
TEST(HeadlessTest, InjectedConfigurationEventsReachTheListenerInOrder) {
  auto driver = Headless::New({.sizeDp = {100, 50}, .density = 2});
  WindowHost& host = *driver;
  std::vector<WindowConfig> seen;
  host.OnConfig([&](const WindowConfig& config) { seen.push_back(config); });
  using enum WindowMode;
  const struct {
    void (*inject)(Headless&);
    WindowConfig config;
  } steps[] = {
      {[](Headless& d) { d.SetSize({120, 80}); }, {{240, 160}, kWindowed, false}},
      {[](Headless& d) { d.SetMode(kMaximized); }, {{240, 160}, kMaximized, false}},
      {[](Headless& d) { d.SetFocused(true); }, {{240, 160}, kMaximized, true}},
      {[](Headless& d) { d.SetMode(kMinimized); }, {{240, 160}, kMinimized, true}},
      {[](Headless& d) { d.SetFocused(false); }, {{240, 160}, kMinimized, false}},
      {[](Headless& d) { d.SetMode(kWindowed); }, {{240, 160}, kWindowed, false}},
  };
  Point drawn{};
  auto layout = [&](Context& ctx) { drawn = ctx.constraints.max; };
  ASSERT_TRUE(driver->Frame(layout));
  for (const auto& step : steps) {
    SCOPED_TRACE(seen.size());
    ASSERT_EQ(driver->Pump(layout), false) << "at rest before the event";
    step.inject(*driver);
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back() == step.config);
    EXPECT_TRUE(driver->Config() == step.config);
    ASSERT_EQ(driver->Pump(layout), true);
    EXPECT_EQ(drawn, step.config.sizePx);
  }
  EXPECT_EQ(seen.size(), std::size(steps));
}

// Operations asked from any thread are recorded at the next frame start, in
// the order they were asked for, as the window makes them.
TEST(HeadlessTest, OperationsAreRecordedInOrderAtTheNextFrame) {
  auto driver = Headless::New({});
  WindowHost& host = *driver;
  ASSERT_TRUE(driver->Frame(kEmpty));
  std::jthread([&] {
    host.Show();
    host.Flash();
  }).join();
  host.Raise();
  host.Close();
  EXPECT_TRUE(driver->Operations().empty());
  ASSERT_EQ(driver->Pump(kEmpty), true) << "asking wakes the driver";
  EXPECT_EQ(driver->Operations(),
            (std::vector<WindowOp>{WindowOp::kShow, WindowOp::kFlash, WindowOp::kRaise, WindowOp::kClose}));
}

}  // namespace
}  // namespace qb::toolkit::testing
