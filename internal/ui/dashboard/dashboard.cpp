/*
 * Draws the dashboard screen and keeps its numbers fresh. Layout and Refresh hand the database
 * reads to a background task, while print events read directly on the bus worker; both routes go
 * through the shared FigureSource and end with a redraw request. The next frame copies the current
 * figures into three cards, so the layout does no reading of its own.
 */
#include "internal/ui/dashboard/dashboard.h"

#include <fmt/format.h>

#include "internal/modules/print/drivers/topics.h"
#include "internal/modules/print/jobs/topics.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/layout/page.h"
#include "internal/ui/dashboard/dashboard_figures.h"
#include "internal/ui/dashboard/uptime.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::dashboard {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Flex;
using toolkit::Inset;
using toolkit::Theme;

namespace {

// Events that can change a card; the constructor subscribes the same handler to each.
constexpr std::string_view kPrintTopics[] = {
    print::kPrinterStatusChanged.Name, print::kPrintJobSubmitted.Name, print::kPrintJobPrinted.Name,
    print::kPrintJobFailed.Name, print::kPrintJobRetrying.Name};

Dimensions statCard(Context& ctx, const Theme& theme, Inset gap, std::string_view value, std::string_view caption) {
  return gap.Layout(ctx, [&](Context& c) { return components::StatCard(c, theme, value, caption); });
}

}  // namespace

// Window, tasks and clock are dereferenced unchecked and must be set. A null bus is allowed and
// leaves the panel without event reloads.
DashboardPanel::DashboardPanel(DashboardParts parts)
    : version_(std::move(parts.version)),
      startTime_(parts.startTime),
      window_(*parts.window),
      tasks_(*parts.tasks),
      logger_(parts.logger),
      figures_(std::make_shared<FigureSource>(std::move(parts.printerRepo), std::move(parts.jobRepo), *parts.clock,
                                              parts.logger)) {
  if (parts.bus == nullptr) return;
  // The bus worker is off the frame thread already: it reads there.
  auto reload = [figures = std::weak_ptr(figures_), &window = window_](const qb::Context&, const events::Event&) {
    if (auto source = figures.lock()) {
      source->refreshStats();
      window.RequestRedraw();
    }
    return Ok();
  };
  for (std::string_view topic : kPrintTopics) unsubs_.push_back(parts.bus->Subscribe(std::string(topic), reload));
}

DashboardPanel::~DashboardPanel() { Cleanup(); }

// Swapping in an empty list first makes a second call do nothing, as when the destructor follows
// an explicit Cleanup.
void DashboardPanel::Cleanup() {
  for (auto& unsubscribe : std::exchange(unsubs_, {})) unsubscribe();
}

// The task shares the figures and does not touch the panel, so it may finish after the panel is
// destroyed.
void DashboardPanel::refreshStats() {
  auto started = telemetry::SafeGo(tasks_, logger_, "dashboard.refreshStats",
                                   [figures = figures_, &window = window_] {
                                     figures->refreshStats();
                                     window.RequestRedraw();
                                   });
  // A task that did not start is only logged; the cards keep their figures until another reload.
  if (!started) {
    logger_.Warn("background task not started", {{"task", "dashboard.refreshStats"}, {"error", started.error()}});
  }
}

// Clicked is evaluated first, so a click is taken from the button even when OnNavigate is empty.
void DashboardPanel::navigateOn(const Context& ctx, toolkit::Clickable& button, std::string_view id) {
  if (button.Clicked(ctx) && OnNavigate) OnNavigate(id);
}

Dimensions DashboardPanel::Layout(Context& ctx, const Theme& theme) {
  // The flag is set even if the task could not start, so a failure is not retried on every frame.
  // Until a load finishes the cards show zeros.
  if (!statsLoaded_) {
    refreshStats();
    statsLoaded_ = true;
  }
  while (refreshBtn_.Clicked(ctx)) refreshStats();
  // Each of these takes at most one click per frame, while the refresh loop above drains its
  // button and starts a reload for each click.
  navigateOn(ctx, printLabelBtn_, "print_label");
  navigateOn(ctx, addPrinterBtn_, "printers");
  navigateOn(ctx, jobHistoryBtn_, "job_history");

  // The uptime uses the frame's wall clock, so it advances only when a frame is drawn: 3605
  // seconds read "1h0m5s".
  const std::string subtitle =
      fmt::format("Version {} · Uptime {}", version_, CompactDuration(ctx.wall - startTime_));
  return components::PageScaffold(
      ctx, theme,
      {.Kicker = "DEVICE OVERVIEW",
       .Title = "Dashboard",
       .Subtitle = subtitle,
       .Action = [&](Context& c) { return components::SecondaryButton(c, theme, refreshBtn_, "Refresh"); }},
      [&](Context& c) {
        return Flex{.axis = toolkit::Axis::kVertical}.Layout(
            c, {toolkit::Rigid([&](Context& b) { return layoutCards(b, theme); }),
                toolkit::Rigid([&](Context& b) { return layoutQuickActions(b, theme); })});
      });
}

Dimensions DashboardPanel::layoutCards(Context& ctx, const Theme& theme) {
  // One copy serves all three cards, so they agree even if a reload stores new figures meanwhile.
  // The strings stay local because the card lambdas refer to them during the layout.
  const Figures f = figures_->Current();
  const std::string printers = fmt::format("{}", f.printerCount);
  const std::string today = fmt::format("{}", f.jobStats.PrintedToday);
  const std::string total = fmt::format("{}", f.jobStats.Total);
  const std::string printerCaption = printerSubtitle(f.printerCount);
  const std::string jobCaption = jobSubtitle(f.jobStats);
  return Inset{.bottom = 20}.Layout(ctx, [&](Context& c) {
    // Equal weights share the width; neighbouring insets add up to 8 + 8 = 16 between cards.
    return Flex{}.Layout(
        c, {toolkit::Flexed(1, [&](Context& b) { return statCard(b, theme, {.right = 8}, printers, printerCaption); }),
            toolkit::Flexed(1, [&](Context& b) {
              return statCard(b, theme, {.right = 8, .left = 8}, today, "labels submitted today");
            }),
            toolkit::Flexed(1, [&](Context& b) { return statCard(b, theme, {.left = 8}, total, jobCaption); })});
  });
}

// The buttons keep their own width, with a gap after the first two. Their clicks are read by
// navigateOn in a later Layout.
Dimensions DashboardPanel::layoutQuickActions(Context& ctx, const Theme& theme) {
  const Inset gap{.right = 8};
  auto buttons = [&](Context& r) {
    return Flex{}.Layout(
        r, {toolkit::Rigid([&](Context& b) {
              return gap.Layout(b, [&](Context& c) {
                return components::PillButton(c, theme, printLabelBtn_, "Print Label");
              });
            }),
            toolkit::Rigid([&](Context& b) {
              return gap.Layout(b, [&](Context& c) {
                return components::PillButtonGhost(c, theme, addPrinterBtn_, "Printers");
              });
            }),
            toolkit::Rigid([&](Context& b) {
              return components::PillButtonGhost(b, theme, jobHistoryBtn_, "Job History");
            })});
  };
  return Inset{.bottom = 20}.Layout(ctx, [&](Context& c) {
    return Flex{.axis = toolkit::Axis::kVertical}.Layout(
        c, {toolkit::Rigid([&](Context& h) { return components::SectionHeader(h, theme, "QUICK ACTIONS"); }),
            toolkit::Rigid(buttons)});
  });
}

std::shared_ptr<DashboardPanel> NewDashboardPanel(DashboardParts parts) {
  return std::make_shared<DashboardPanel>(std::move(parts));
}

}  // namespace qb::dashboard
