// The window's loop on a real window, under SDL's offscreen driver.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "internal/clock/fake_clock.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/window/window.h"

namespace qb::shell {
namespace {

using ::testing::ElementsAre;

// Asks for the shutdown from another thread as soon as it is first drawn.
class ClosingPanel final : public Panel {
 public:
  // `close` runs on a thread of the panel's own, not on the one that draws.
  explicit ClosingPanel(std::function<void()> close) : close_(std::move(close)) {}
  std::string ID() const override { return "dashboard"; }
  std::string Icon() const override { return ""; }
  std::string Title() const override { return "Dashboard"; }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme&) override {
    // Only the first frame starts the thread; assigning again on a later frame would replace it.
    // The thread runs its own copy of close_ and is joined when the panel is destroyed.
    if (++frames == 1) closer_ = std::jthread(close_);
    return {ctx.constraints.max, 0};
  }
  int frames = 0;

 private:
  std::function<void()> close_;
  std::jthread closer_;
};

class AppWindowGuiTest : public testing::DatabaseTest {
 protected:
  // The skip returns before the base class sets up, so a skipped run opens no database.
  void SetUp() override {
    const char* skip = std::getenv("QB_SKIP_GUI");
    if (skip != nullptr && std::string_view(skip) == "1") GTEST_SKIP() << "QB_SKIP_GUI=1";
    DatabaseTest::SetUp();
  }
};

// No gate screens are among the parts, so the dashboard is drawn without a choice, pairing or
// sign-in.
TEST_F(AppWindowGuiTest, RunStartsTheServicesDrawsAndEndsOnAShutdownFromAnotherThread) {
  auto theme = NewQuarnTheme(std::string(kLightMode));
  ASSERT_TRUE(theme) << theme.error().Message();
  clock::FakeClock clock;
  auto window = toolkit::Window::New({.sizeDp = {1024, 768}, .offscreen = true, .density = 1, .clock = &clock,
                                      .logger = logging::Discard()},
                                     (*theme)->Fonts());
  ASSERT_TRUE(window) << window.error().Message();

  std::mutex mu;
  std::vector<std::string> journal;
  // Locked because the entries come from two threads: the start from the one in Run, the stop and
  // the close from whichever calls shutdown first.
  auto note = [&](std::string entry) {
    std::lock_guard lock(mu);
    journal.push_back(std::move(entry));
  };
  WindowServices services;
  services.receiptSpooler = {[&](const Context&) { note("start receipts"); }, [&] { note("stop receipts"); }};
  // Declared after the theme, the host window and the journal, which it uses until it is
  // destroyed.
  AppWindow app({.host = window->get(),
                 .theme = theme->get(),
                 .store = db_,
                 .logger = log_.Logger(),
                 .clock = &clock,
                 .onClose = [&] { note("on close"); },
                 .services = std::move(services),
                 .restored = RestoreWindowState(SettingsRows(*db_), log_.Logger())});
  auto dashboard = std::make_shared<ClosingPanel>([&] { app.shutdown(); });
  app.RegisterPanel(dashboard);

  // Run calls shutdown too once the loop ends, and that call waits for the panel's, so the journal
  // is complete when Run returns.
  const Status ran = app.Run([&](toolkit::FrameLayout layout) { return (*window)->Run(layout); });
  EXPECT_TRUE(ran) << ran.error().Message();
  EXPECT_GE(dashboard->frames, 1);
  std::lock_guard lock(mu);
  // Each entry appears once although shutdown was called twice.
  EXPECT_THAT(journal, ElementsAre("start receipts", "stop receipts", "on close"));
}

}  // namespace
}  // namespace qb::shell
