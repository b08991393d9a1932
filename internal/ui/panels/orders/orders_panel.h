#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/logging/logger.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/ui/panels/register/voids/void_ui.h"
#include "internal/ui/panels/screen_kit/clickable_pool.h"
#include "internal/ui/panels/screen_kit/register_host.h"
#include "internal/ui/shell/window/panel.h"
#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/layout/list.h"

namespace qb::checkout {
class Module;
}

namespace qb::orders_panel {

struct OrdersPanelProbe;

// "orders": the store's order history as the backend keeps it, 20 a page
// under four status filters, and one order in detail, from which staff
// reprint its receipt or station tickets and void the sale. Nothing is
// cached: every page and order is fetched when needed, on the window's task
// pool, and staged for the next frame; an outcome the screen no longer wants
// (another page or filter, another opening of an order) is dropped. UI
// thread, except what the tasks stage under voidMu.
class OrdersPanel final : public shell::Panel, public shell::Refreshable {
 public:
  static constexpr int kPageSize = 20;

  OrdersPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host, logging::Logger logger);
  OrdersPanel(const OrdersPanel&) = delete;
  OrdersPanel& operator=(const OrdersPanel&) = delete;

  std::string ID() const override { return "orders"; }
  std::string Title() const override { return "Orders"; }
  std::string Icon() const override { return ""; }
  // Page 1 again at the next frame; the filter, the detail view and the
  // reprint line stay.
  void Refresh() override;
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme) override;

  // Shows the detail view of backend order `orderID` at once and loads it;
  // an empty id is ignored.
  void OpenOrder(const std::string& orderID);
  // The detail view alone, drawn as the frame draws it, taking no input and
  // starting nothing.
  toolkit::Dimensions LayoutDetailForPreview(toolkit::Context& ctx, const toolkit::Theme& theme);

 private:
  friend struct OrdersPanelProbe;

  // A page request's outcome: the rows and the count of all, or the error's text.
  struct ListOutcome {
    int page = 0;
    std::string filter;
    std::vector<checkout::OrderSummary> orders;
    std::int64_t totalCount = 0;
    std::string err;
  };
  // A detail request's outcome: the order, or the error's text.
  struct DetailOutcome {
    std::string orderID;
    std::uint64_t generation = 0;
    std::optional<checkout::OrderDetail> order;
    std::string err;
  };
  // A row's status badge, worked out once per page.
  struct RowBadge {
    std::string label;
    toolkit::Color fill;
    toolkit::Color text;
  };
  struct ReprintLine {
    std::string msg;
    bool isErr = false;
  };
  // What the background tasks hand to the frame; shared with them, as a
  // task may outlive the screen.
  struct Handoff {
    std::mutex voidMu;
    // The page and the opening the screen wants; a task whose outcome is for
    // another only counts itself finished.
    std::pair<int, std::string> wantedList;
    std::pair<std::string, std::uint64_t> wantedDetail;
    std::optional<ListOutcome> pendingList;
    int listsFinished = 0;
    std::optional<DetailOutcome> pendingDetail;
    int detailsFinished = 0;
    std::optional<ReprintLine> pendingReprint;
    std::optional<checkout::OrderDetail> voidRefreshed;
    std::string voidRefreshOrder;
  };

  void initVoids(const register_panel::VoidHost& host);
  void takeStaged();
  // A page's rows, with a clickable and a badge each.
  void installPage(std::vector<checkout::OrderSummary> orders, std::int64_t totalCount);
  void installRefreshedDetail();
  void handleEvents(const toolkit::Context& ctx);
  void backToList();
  void fetchOrders();
  void fetchOrderDetail(const std::string& orderID);
  // Hands a reprint's line to the next frame; any thread.
  using ReprintStage = std::function<void(std::string msg, bool isErr)>;
  ReprintStage reprintStage() const;
  void reprintReceipt(const checkout::OrderDetail& order);
  void reprintStationTickets(const checkout::OrderDetail& order);
  // Runs `work` on the task pool; a pool that refuses it leaves `refused`
  // done on the UI thread instead.
  void inBackground(std::string name, std::function<void()> work, const std::function<void(std::string)>& refused);
  bool canVoid(const std::optional<checkout::OrderDetail>& order) const;
  void startVoid(const checkout::OrderDetail& order);
  // On the void dialog's task, after a completed void: the order fetched again.
  static void refreshAfterVoid(const checkout::Module& module, Handoff& handoff, const std::string& orderID);
  void redraw() const;
  std::string storeCurrency() const;

  // The list view (orders_list.cpp).
  toolkit::Dimensions layoutView(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutList(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutFilters(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutPager(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutOrderRow(toolkit::Context& ctx, const toolkit::Theme& theme,
                                     const checkout::OrderSummary& order, const RowBadge& rowBadge,
                                     toolkit::Clickable& button, std::string_view currency);
  static toolkit::Dimensions statusBadge(toolkit::Context& ctx, const toolkit::Theme& theme, std::string_view status);
  // The badge of a status already title-cased and coloured.
  static toolkit::Dimensions badge(toolkit::Context& ctx, const toolkit::Theme& theme, const RowBadge& badge);

  // The detail view (order_detail.cpp).
  toolkit::Dimensions layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme);
  toolkit::Dimensions layoutShownOrder(toolkit::Context& ctx, const toolkit::Theme& theme,
                                       const checkout::OrderDetail& order);
  toolkit::Dimensions layoutOrderHeader(toolkit::Context& ctx, const toolkit::Theme& theme,
                                        const checkout::OrderDetail& order);
  toolkit::Dimensions layoutOrderBody(toolkit::Context& ctx, const toolkit::Theme& theme,
                                      const checkout::OrderDetail& order, std::string_view currency, bool twoColumns);
  toolkit::Dimensions layoutOrderActions(toolkit::Context& ctx, const toolkit::Theme& theme,
                                         const checkout::OrderDetail& order);
  toolkit::Dimensions layoutVoidAction(toolkit::Context& ctx, const toolkit::Theme& theme,
                                       const checkout::OrderDetail& order);

  const std::shared_ptr<checkout::Module> module_;
  toolkit::WindowHost& window_;
  clock::TaskRunner& tasks_;
  logging::Logger logger_;
  const std::shared_ptr<Handoff> handoff_ = std::make_shared<Handoff>();

  std::vector<checkout::OrderSummary> orders_;
  std::vector<RowBadge> rowBadges_;  // one per row
  screen_kit::ClickablePool orderBtns_;
  std::int64_t totalCount_ = 0;
  int page_ = 1;
  bool loading_ = false;
  int listsRunning_ = 0;
  std::string listErr_;
  bool loaded_ = false;
  std::string activeFilter_;
  std::array<toolkit::Clickable, 4> filterBtns_;

  bool showDetail_ = false;
  std::optional<checkout::OrderDetail> detail_;
  std::string detailID_;
  std::uint64_t detailGeneration_ = 0;
  bool detailLoading_ = false;
  int detailsRunning_ = 0;
  std::string detailErr_;
  toolkit::Clickable detailRetryBtn_;
  toolkit::Clickable backBtn_;
  toolkit::Clickable reprintBtn_;
  toolkit::Clickable reprintStationBtn_;
  toolkit::Clickable voidBtn_;

  // Shared with the void requests it starts.
  std::shared_ptr<register_panel::voidDialog> voidDialog_;
  std::unique_ptr<register_panel::voidAttention> voidCards_;
  // The order last drawn in the detail view, for the cards' filter.
  std::string voidOrderID_;
  std::string voidOrderNumber_;

  std::string reprintMsg_;
  bool reprintIsErr_ = false;
  toolkit::Clickable prevBtn_;
  toolkit::Clickable nextBtn_;
  toolkit::Clickable refreshBtn_;
  toolkit::Clickable detailRefreshBtn_;
  toolkit::List listScroll_;
  toolkit::List detailScroll_;
};

// The screen over the checkout module, as the window builds it; it starts
// nothing until its first frame.
std::shared_ptr<OrdersPanel> NewOrdersPanel(std::shared_ptr<checkout::Module> module, screen_kit::RegisterHost host,
                                            logging::Logger logger);

}  // namespace qb::orders_panel
