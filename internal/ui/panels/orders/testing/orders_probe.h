#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/ui/panels/orders/orders_panel.h"

namespace qb::orders_panel {

// Reads the orders screen's state and taps its controls for tests; stages a
// page or an order as a finished request would.
struct OrdersPanelProbe {
  static bool Loading(const OrdersPanel& p) { return p.loading_; }
  static bool DetailLoading(const OrdersPanel& p) { return p.detailLoading_; }
  static bool ShowDetail(const OrdersPanel& p) { return p.showDetail_; }
  static int Page(const OrdersPanel& p) { return p.page_; }
  static const std::vector<checkout::OrderSummary>& Rows(const OrdersPanel& p) { return p.orders_; }
  static std::size_t RowButtons(const OrdersPanel& p) { return p.orderBtns_.Size(); }
  static const std::optional<checkout::OrderDetail>& Detail(const OrdersPanel& p) { return p.detail_; }
  static std::pair<std::string, bool> ReprintLine(const OrdersPanel& p) { return {p.reprintMsg_, p.reprintIsErr_}; }
  static toolkit::Clickable& Filter(OrdersPanel& p, std::size_t i) { return p.filterBtns_.at(i); }
  static toolkit::Clickable* Row(OrdersPanel& p, int i) { return p.orderBtns_.At(i); }
  static toolkit::Clickable& Prev(OrdersPanel& p) { return p.prevBtn_; }
  static toolkit::Clickable& Next(OrdersPanel& p) { return p.nextBtn_; }
  static toolkit::Clickable& ListRefresh(OrdersPanel& p) { return p.refreshBtn_; }
  static toolkit::Clickable& DetailRefresh(OrdersPanel& p) { return p.detailRefreshBtn_; }
  static toolkit::Clickable& Retry(OrdersPanel& p) { return p.detailRetryBtn_; }
  static toolkit::Clickable& Back(OrdersPanel& p) { return p.backBtn_; }
  static toolkit::Clickable& Reprint(OrdersPanel& p) { return p.reprintBtn_; }
  static toolkit::Clickable& ReprintStation(OrdersPanel& p) { return p.reprintStationBtn_; }
  static toolkit::Clickable& Void(OrdersPanel& p) { return p.voidBtn_; }
  static register_panel::voidDialog& Dialog(OrdersPanel& p) { return *p.voidDialog_; }

  // The list as a page request of the current page and filter leaves it,
  // loaded: the first frame starts nothing.
  static void StagePage(OrdersPanel& p, std::vector<checkout::OrderSummary> orders, std::int64_t totalCount) {
    p.loaded_ = true;
    p.installPage(std::move(orders), totalCount);
  }
  // The detail view showing `order`, loaded.
  static void StageDetail(OrdersPanel& p, checkout::OrderDetail order) {
    p.loaded_ = true;
    p.showDetail_ = true;
    p.detailID_ = order.ID;
    p.detail_ = std::move(order);
  }
  // The detail view in its loading or failed state.
  static void StageOpening(OrdersPanel& p, std::string orderID, bool loading, std::string err) {
    p.loaded_ = true;
    p.showDetail_ = true;
    p.detailID_ = std::move(orderID);
    p.detail_.reset();
    p.detailLoading_ = loading;
    p.detailsRunning_ = loading ? 1 : 0;
    p.detailErr_ = std::move(err);
  }
  static void StageReprintLine(OrdersPanel& p, std::string msg, bool isErr) {
    p.reprintMsg_ = std::move(msg);
    p.reprintIsErr_ = isErr;
  }
  static void StageListError(OrdersPanel& p, std::string err) { p.listErr_ = std::move(err); }
};

}  // namespace qb::orders_panel
