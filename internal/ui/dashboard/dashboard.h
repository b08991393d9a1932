#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/clock/task_runner.h"
#include "internal/events/bus.h"
#include "internal/logging/logger.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/window/window_host.h"

namespace qb::print {
class JobRepo;
class PrinterRepo;
}  // namespace qb::print

namespace qb::dashboard {

class FigureSource;

// What the dashboard is built from; all of it outlives the screen.
struct DashboardParts {
  std::string version;
  clock::SystemTime startTime{};  // the uptime counts from here
  std::shared_ptr<print::PrinterRepo> printerRepo;
  std::shared_ptr<print::JobRepo> jobRepo;
  std::shared_ptr<events::Bus> bus;
  toolkit::WindowHost* window = nullptr;  // redraw requests
  clock::TaskRunner* tasks = nullptr;     // the frame thread's reloads
  clock::Clock* clock = nullptr;          // today's date
  logging::Logger logger = logging::Discard();
};

// The first screen of tools mode: version and uptime, three figures about
// printers and label jobs, and quick actions to the label screens. It
// reloads on every print event, also while another screen shows.
class DashboardPanel final : public shell::Panel, public shell::Refreshable {
 public:
  explicit DashboardPanel(DashboardParts parts);
  ~DashboardPanel() override;
  DashboardPanel(const DashboardPanel&) = delete;
  DashboardPanel& operator=(const DashboardPanel&) = delete;

  std::string ID() const override { return "dashboard"; }
  std::string Icon() const override { return "dashboard"; }
  std::string Title() const override { return "Dashboard"; }
  void Refresh() override { refreshStats(); }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;
  // Ends the bus subscriptions.
  void Cleanup();

  // Given a screen ID; the shell sets its switchPanel.
  std::function<void(std::string_view)> OnNavigate;

 private:
  // Frame thread: the reload runs on the tasks.
  void refreshStats();
  void navigateOn(const toolkit::Context& ctx, toolkit::Clickable& button, std::string_view id);
  toolkit::Dimensions layoutCards(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutQuickActions(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::string version_;
  clock::SystemTime startTime_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;
  // Shared with the reloads under way, which may outlive a frame.
  std::shared_ptr<FigureSource> figures_;
  bool statsLoaded_ = false;
  toolkit::Clickable refreshBtn_;
  std::vector<events::UnsubscribeFunc> unsubs_;
  toolkit::Clickable printLabelBtn_;
  toolkit::Clickable addPrinterBtn_;
  toolkit::Clickable jobHistoryBtn_;
};

// The screen, subscribed to the five print events.
std::shared_ptr<DashboardPanel> NewDashboardPanel(DashboardParts parts);

}  // namespace qb::dashboard
