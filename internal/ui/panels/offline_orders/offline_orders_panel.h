#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/print/jobs/receipt_job.h"
#include "internal/ui/panels/offline_orders/export/offline_export.h"
#include "internal/ui/panels/offline_orders/offline_orders_texts.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/panels/screen_kit/register_host.h"
#include "internal/ui/shell/navigation/screens.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::checkout {
class Module;
}
namespace qb::platform {
class Desktop;
}

namespace qb::offline_orders_panel {

struct OfflineOrdersPanelProbe;

// One listed sale with its tendered sum, which the store read from its body.
struct OfflineRow {
  offline_orders::OfflineOrder sale;
  std::optional<decimal::Decimal> amount;
};

// What the detail lists of the opened sale's body, parsed once when it opens.
struct OpenedBreakdown {
  std::string saleID;
  OfflineBreakdown breakdown;
};

// What one reload read: the 100 newest sales, and the counts and money of
// the whole queue still to go through; and the printed receipts whose
// upload was given up.
struct OfflineView {
  std::vector<OfflineRow> rows;
  OfflineTotals totals;
  print::GivenUpUploads receipts;
};

// "offline_orders": the sales captured while the backend was out of reach,
// newest first, with how many of them and how much money still wait or
// failed; one sale's detail, the backend order of a synced one, and its void.
// Reloads run on the window's task pool and are taken over whole at the
// start of the next frame. UI thread, except loadOffline.
class OfflineOrdersPanel final : public shell::Panel,
                                 public shell::Refreshable,
                                 public std::enable_shared_from_this<OfflineOrdersPanel> {
 public:
  OfflineOrdersPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                     platform::Desktop& desktop, logging::Logger logger);
  OfflineOrdersPanel(const OfflineOrdersPanel&) = delete;
  OfflineOrdersPanel& operator=(const OfflineOrdersPanel&) = delete;

  std::string ID() const override { return std::string(shell::kOfflineOrdersScreen.ID); }
  std::string Title() const override { return std::string(shell::kOfflineOrdersScreen.Title); }
  std::string Icon() const override { return std::string(shell::kOfflineOrdersScreen.Icon); }
  void Refresh() override { loadOffline(); }
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // Any thread: reads the queue in the background and stages it for the
  // next frame. One asked for while a read runs follows it.
  void loadOffline();

  // Set by the shell; may be unset.
  std::function<void()> OnSyncNow;
  // Reads the receipts whose upload was given up, on the reload's task.
  std::function<Result<print::GivenUpUploads>()> ReadGivenUpReceipts;
  std::function<void(std::string_view orderID)> OnOpenOrder;
  // The export folder; empty for the user's own.
  std::string ExportDir;

 private:
  friend struct OfflineOrdersPanelProbe;

  void readQueue();
  void takeStaged();
  // "Download": exports on the task pool; the frame of the click says it
  // started, and the outcome shows from the frame after it ends.
  void handleExport();
  const OfflineBreakdown& openedBreakdown(const OfflineRow& row);
  void redraw() const;
  bool canVoidOffline(const offline_orders::OfflineOrder& sale) const;
  void openVoid(const offline_orders::OfflineOrder& sale);

  void handleListClicks(toolkit::Context& ctx);
  void layoutDetail(toolkit::Context& ctx, const OfflineRow& row);
  // The views (offline_orders_views.cpp, offline_orders_detail.cpp).
  toolkit::Dimensions layoutListView(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view currency);
  toolkit::Dimensions layoutStats(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view currency);
  toolkit::Dimensions layoutActions(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutGivenUpReceipts(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutRow(toolkit::Context& ctx, const toolkit::Theme& theme, const OfflineRow& row,
                                toolkit::Clickable& click, std::string_view currency);
  toolkit::Dimensions layoutEmptyState(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions drawDetail(toolkit::Context& ctx, const toolkit::Theme& theme, const OfflineRow& row,
                                 std::string_view currency);
  toolkit::Dimensions kvRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view label,
                            std::string_view value);
  toolkit::Dimensions sectionLabel(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view text);

  const std::shared_ptr<checkout::Module> module_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  clock::Clock& clock_;
  platform::Desktop& desktop_;
  logging::Logger logger_;

  toolkit::List scrollList_;
  toolkit::List detailScroll_;
  toolkit::Clickable syncBtn_, exportBtn_, openDirBtn_;
  toolkit::Clickable backBtn_, openOrderBtn_;
  // By row position; a deque keeps them in place as it grows.
  std::deque<toolkit::Clickable> rowBtns_;
  toolkit::Clickable voidBtn_;
  std::shared_ptr<register_panel::voidDialog> voidDialog_;
  std::unique_ptr<register_panel::voidAttention> voidCards_;
  std::string voidKey_;

  OfflineView offline_;
  std::string selectedID_;
  std::optional<OpenedBreakdown> opened_;
  std::string lastExportDir_;
  std::string statusMsg_;
  bool statusError_ = false;

  std::mutex mu_;
  std::optional<clock::SteadyTime> lastLoad_;  // guarded by mu_, like the rest
  std::optional<OfflineView> staged_;
  bool loading_ = false;
  bool again_ = false;
  std::optional<ExportOutcome> stagedExport_;
  bool exporting_ = false;
};

// The screen over the checkout module, as the window builds it.
std::shared_ptr<OfflineOrdersPanel> NewOfflineOrdersPanel(std::shared_ptr<checkout::Module> module,
                                                          screen_kit::RegisterHost host, platform::Desktop& desktop,
                                                          logging::Logger logger);

}  // namespace qb::offline_orders_panel
