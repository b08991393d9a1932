/*
 * Draws one frame: gathers the facts, lets ChooseScreen pick between the gate screens and the main
 * layout, and enters a mode when the choice says so. Gate screens return early, so global keys and
 * the uptime redraw belong to the main layout alone. A chosen mode stays pending in
 * modeEntryPending_ across frames until the gates let it through.
 */
#include <chrono>

#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/app_window.h"
#include "internal/ui/shell/window/screen_choice.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::shell {
namespace {

// The dashboard shows the uptime in whole seconds: the next frame it needs
// is when the next second begins.
clock::SteadyTime NextUptimeSecond(const toolkit::Context& ctx, clock::SystemTime start) {
  // With an uptime of 2.5 s the floor is 2 s, the next second is 3 s and the frame is due 500 ms
  // from now. At exactly 2 s it is due a full second later, so the result never asks for a frame
  // at once. Uptime comes from the wall clock, the due time from the steady one.
  const auto uptime = std::chrono::duration_cast<clock::Duration>(ctx.wall - start);
  const auto next = std::chrono::floor<std::chrono::seconds>(uptime) + std::chrono::seconds(1);
  return ctx.now + (next - uptime);
}

}  // namespace

bool AppWindow::signedIn() const { return signIn_ && signIn_->state->IsAuthenticated(); }

toolkit::Dimensions AppWindow::layoutFrame(toolkit::Context& ctx) {
  // Kept for the configuration handler, which gets no frame context to take the density from.
  lastMetric_ = ctx.metric;
  const toolkit::Point size = ctx.constraints.max;
  toolkit::Fill(ctx, {0, 0, size.x, size.y}, theme_.Quarn.Background);
  // Effects that bus handlers posted have run already: they are at the head
  // of the frame's queue.
  const ScreenFacts facts{.modeScreen = modeScreen_ != nullptr,
                          .pairingScreen = pairingScreen_ != nullptr,
                          .signInScreen = signInScreen_ != nullptr && signIn_,
                          .paired = isPaired_,
                          .signedIn = signedIn(),
                          .signInAsked = signInAsked_,
                          .sidebarMode = sidebar_->Mode,
                          .entryPending = modeEntryPending_,
                          .checkoutDenied = checkoutDenied()};
  const ScreenChoice choice = ChooseScreen(facts, modeChosen_, [&] { return modeScreen_->Chosen(); });
  if (choice.entered) {
    modeEntryPending_ = true;
    host_.RequestRedraw();
  }
  // Entered before anything is drawn, so the mode's first screen already shows in this frame.
  if (choice.enterSidebar) {
    modeEntryPending_ = false;
    enterMode(*choice.enterSidebar);
  }
  const toolkit::Theme& theme = theme_.Toolkit;
  switch (choice.shown) {
    case ShownScreen::kModeChoice:
      return layoutGate(ctx, [&](toolkit::Context& c) { return modeScreen_->Layout(c, theme); });
    case ShownScreen::kPairing:
      return layoutGate(ctx, [&](toolkit::Context& c) { return pairingScreen_->Layout(c, theme); });
    case ShownScreen::kSignIn:
      return layoutGate(ctx, [&](toolkit::Context& c) { return signInScreen_->Layout(c, theme); });
    case ShownScreen::kMain:
      break;
  }
  handleGlobalKeys(ctx);
  const toolkit::Dimensions drawn = layoutMain(ctx);
  // Checked after the keys and the layout, as a history key may just have left or reached the
  // dashboard.
  if (activeID_ == kDashboardScreen.ID) ctx.InvalidateAt(NextUptimeSecond(ctx, startTime_));
  return drawn;
}

void AppWindow::enterMode(const AppMode& mode) {
  sidebar_->SetMode(mode);
  // Set again after SetMode so that the permissions, not the new mode, decide whether the switcher
  // shows.
  sidebar_->ShowSwitcher = modeSwitchAllowed_;
  refreshOfflineBadge();
  if (mode == kCheckoutMode) {
    sidebar_->IsLoggedIn = true;
    switchPanelWithHistory(kCheckoutScreen.ID, true);
  } else {
    switchPanelWithHistory(kDashboardScreen.ID, true);
  }
}

toolkit::Dimensions AppWindow::layoutGate(toolkit::Context& ctx, toolkit::Widget screen) {
  const toolkit::Dimensions drawn = screen(ctx);
  // Drawn after the screen so that it lies on top; the size returned is still the screen's own.
  if (alert_) {
    Banner* const alert = alert_.get();
    LayoutBanners(ctx, theme_.Toolkit, std::span(&alert, 1), {0, 0}, ctx.constraints.max);
  }
  return drawn;
}

toolkit::Dimensions AppWindow::layoutMain(toolkit::Context& ctx) {
  if (cloudHealthy_) sidebar_->Connected = cloudHealthy_();
  // The shared pointer keeps the panel alive while it is drawn, whatever another thread registers
  // meanwhile.
  const std::shared_ptr<Panel> active = panel(activeID_);
  return LayoutMain(ctx, theme_.Toolkit,
                    {.sidebar = [&](toolkit::Context& c) { return sidebar_->Layout(c, theme_.Toolkit); },
                     .alert = alert_.get(),
                     .banners = bannerViews_,
                     .activeID = activeID_,
                     .active = active.get(),
                     .pageEntry = &pageFX_,
                     .band = &bannerBand_});
}

}  // namespace qb::shell
