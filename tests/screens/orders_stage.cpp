/*
 * Puts the orders panel on a checkout stage and sets its state directly through the panel's probe,
 * with no backend answering. New chooses the window size, builds the panel and, for the void card,
 * restores a waiting void. The list or detail itself is staged later, by stageView, which Shoot
 * passes to the base stage to run once the panel is on screen. A scene is therefore made in two
 * places: what needs the window or the void engine in New, the rest in stageView.
 */
#include "tests/screens/orders_stage.h"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/voids/records/void_record.h"
#include "internal/ui/panels/orders/orders_panel.h"
#include "internal/ui/panels/orders/testing/orders_probe.h"
#include "internal/ui/panels/sale_texts/reprint_status.h"
#include "tests/screens/checkout_stage.h"

namespace qb::screens {

namespace {

using Orders = orders_panel::OrdersPanelProbe;

constexpr toolkit::Point kWide{1280, 800};
// Narrow enough that the order's cards stand in one column.
constexpr toolkit::Point kNarrow{1024, 760};

// The gallery test finds its shots by these names. Two scenes may stage the same order and differ
// only in window size or in the void restored.
constexpr OrdersScene kOrdersScenes[] = {
    {"orders-list", OrdersView::kList},
    {"orders-list-banner", OrdersView::kListBanner},
    {"orders-list-empty", OrdersView::kListEmpty},
    {"order-loading", OrdersView::kDetailLoading},
    {"order-failed", OrdersView::kDetailFailed},
    {"order-one-column", OrdersView::kDetailOneColumn},
    {"order-two-columns", OrdersView::kDetailTwoColumns},
    {"order-gone", OrdersView::kDetailGone},
    {"order-reprint-queued", OrdersView::kReprintQueued},
    {"order-reprint-failed", OrdersView::kReprintFailed},
    {"order-reprint-stations", OrdersView::kReprintStations},
    {"order-void-card", OrdersView::kVoidCard},
};

// A page with a row of every badge colour and one of a status the table
// does not list.
std::vector<checkout::OrderSummary> BadgePage() {
  const char* statuses[] = {"completed", "pending", "awaiting_payment", "draft", "cancelled", "refunded", "on_hold"};
  const char* customers[] = {"Bola Adeyemi", "", "Chidi Okafor", "", "Amaka Eze", "Tunde Bakare", ""};
  std::vector<checkout::OrderSummary> rows;
  // The bound is the length of both arrays above; a status added there needs a customer and a
  // higher bound here.
  for (int i = 0; i < 7; ++i) {
    checkout::OrderSummary row;
    row.ID = fmt::format("o-{}", i + 1);
    // Numbers run down from 1042 to 1036 while the totals below climb from 2500.00 to 7000.00.
    row.OrderNumber = fmt::format("{}", 1042 - i);
    row.TotalPrice = fmt::format("{}.00", 2500 + 750 * i);
    row.Status = statuses[i];
    // An empty name leaves the customer unset rather than blank, so the second, fourth and seventh
    // rows have none.
    if (customers[i][0] != '\0') row.Customer = checkout::OrderCustomer{.ID = i + 1, .Name = customers[i]};
    // Leaves the third and sixth rows without a creator. Both of those have a customer, so no row
    // lacks the two at once.
    if (i % 3 != 2) row.CreatedBy = checkout::OrderUser{.ID = 7, .DisplayName = "Ada L."};
    // Newest first: the first row is at 18:45 and the seventh at 12:15. More rows would soon push
    // the minutes below zero, at the eleventh.
    row.CreatedAt = fmt::format("2026-12-16T{:02}:{:02}:00Z", 18 - i, 45 - 5 * i);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Order 1042: three dishes, a discount, notes, a customer and a cash payment.
checkout::OrderDetail Order1042() {
  checkout::OrderDetail order;
  // The ID and number are those of the first row in BadgePage and of the record in restoreVoid;
  // keep the three alike.
  order.ID = "o-1";
  order.OrderNumber = "1042";
  order.Status = "completed";
  order.CreatedAt = "2026-12-16T18:45:00Z";
  order.TotalPrice = "9400.00";
  order.DiscountAmount = "500.00";
  order.Notes = "Extra pepper on the suya, no onions.";
  order.Customer = checkout::OrderCustomer{.ID = 1, .Name = "Bola", .DisplayName = "Bola Adeyemi",
                                           .PhoneNumber = "+234 803 000 0000"};
  order.CreatedBy = checkout::OrderUser{.ID = 7, .DisplayName = "Ada L."};
  order.Payments = {{.ID = "p-1", .PaymentMethod = checkout::OrderPaymentMethod{.ID = "cash", .Name = "Cash"},
                     .Amount = "9400.00", .Status = "completed"}};
  checkout::OrderCart cart{.ID = "c-1", .Items = {}};
  const char* names[] = {"Jollof rice", "Suya", "Chapman"};
  const char* prices[] = {"3500.00", "1250.00", "1400.00"};
  const char* subtotals[] = {"7000.00", "1250.00", "1400.00"};
  for (int i = 0; i < 3; ++i) {
    checkout::OrderItem item;
    item.ID = fmt::format("i-{}", i);
    item.Product = checkout::OrderItemProduct{.ID = fmt::format("p-{}", i), .Name = names[i]};
    // Two portions of the first dish, 2 x 3500.00 for its subtotal of 7000.00. The others are
    // single, so price and subtotal are equal. Nothing is computed here: a changed quantity needs
    // its subtotal changed by hand.
    item.Quantity = {.Kind = checkout::OrderQuantity::Form::kNumber, .Text = i == 0 ? "2" : "1"};
    item.ItemPrice = prices[i];
    item.Subtotal = subtotals[i];
    cart.Items.push_back(std::move(item));
  }
  order.Cart = std::move(cart);
  return order;
}

}  // namespace

struct OrdersStage::Parts {
  // Declared before the panel and so destroyed after it, which keeps the module in place until the
  // panel's pointer is let go.
  std::unique_ptr<CheckoutStage> base;
  std::shared_ptr<orders_panel::OrdersPanel> panel;

  // A void of order 1042 waiting for a manager, as the void engine finds it at its start.
  [[nodiscard]] Status restoreVoid() {
    checkout::VoidRecord record;
    record.ClientRequestID = "gallery-order-void";
    record.Kind = std::string(checkout::kVoidKindOrder);
    record.OrderID = "o-1";
    record.OrderNumber = "1042";
    record.Phase = std::string(checkout::kPhaseSynced);
    // The backend has the void already, as the phase says, and its answer is still open.
    record.Status = "pending_approval";
    // Taken from the stage's clock, not the machine's, so the record is as old in every run.
    record.CreatedAt = record.UpdatedAt = base->stage->Clock().Now();
    return base->RestoreVoids({record});
  }
};

std::span<const OrdersScene> OrdersScenes() { return kOrdersScenes; }

// Leaves the base null until New moves it in.
OrdersStage::OrdersStage() : parts_(std::make_unique<Parts>()) {}

// The window and the shell first: they draw with the rest.
OrdersStage::~OrdersStage() { parts_->base->stage.reset(); }

Result<std::unique_ptr<OrdersStage>> OrdersStage::New(const OrdersScene& scene, const StageLook& look) {
  const toolkit::Point size = scene.view == OrdersView::kDetailOneColumn ? kNarrow : kWide;
  // Nothing the screen starts runs: the scene is staged.
  auto base = CheckoutStage::New(size, look, true);
  if (!base) return Fail(base.error());
  // Comes after the check on the base, because the destructor reaches through it even when New
  // gives up on a failed restore.
  std::unique_ptr<OrdersStage> orders(new OrdersStage());
  orders->scene_ = scene;
  Parts& parts = *orders->parts_;
  parts.base = std::move(*base);
  parts.panel = orders_panel::NewOrdersPanel(parts.base->module, parts.base->Host(), logging::Discard());
  // The other scenes start with no void record, which keeps the card out of the plain order they
  // are compared with.
  if (scene.view == OrdersView::kVoidCard) {
    if (auto restored = parts.restoreVoid(); !restored) return Fail(Wrap(restored.error(), std::string(scene.name)));
  }
  parts.base->stage->App().RegisterPanel(parts.panel);
  return orders;
}

// After the switch, whose refresh would ask for page 1 again.
Status OrdersStage::stageView() {
  orders_panel::OrdersPanel& panel = *parts_->panel;
  switch (scene_.view) {
    case OrdersView::kList:
      Orders::StagePage(panel, BadgePage(), 45);
      return Ok();
    case OrdersView::kListBanner:
      // No rows, as in the empty scene, so rows play no part in the difference the test measures
      // between the two.
      Orders::StagePage(panel, {}, 45);
      Orders::StageListError(panel, "list orders: Get \"https://api.dresk.cloud\": connection refused");
      return Ok();
    case OrdersView::kListEmpty:
      Orders::StagePage(panel, {}, 0);
      return Ok();
    case OrdersView::kDetailLoading:
      // The flag and the text together pick the state of an order that is not there: true is
      // loading, false with a text is failed, and false without one is gone.
      Orders::StageOpening(panel, "o-1", true, "");
      return Ok();
    case OrdersView::kDetailFailed:
      Orders::StageOpening(panel, "o-1", false, "get order: the backend answered 502 Bad Gateway");
      return Ok();
    case OrdersView::kDetailGone:
      Orders::StageOpening(panel, "o-1", false, "");
      return Ok();
    case OrdersView::kDetailOneColumn:
    case OrdersView::kDetailTwoColumns:
    case OrdersView::kVoidCard:
      // One detail for three views: New has already set them apart by the window's size or the
      // restored void.
      Orders::StageDetail(panel, Order1042());
      return Ok();
    case OrdersView::kReprintQueued:
      Orders::StageDetail(panel, Order1042());
      // The last argument marks the line as an error, false here and true for the failed reprint.
      Orders::StageReprintLine(panel, "Customer receipt queued", false);
      return Ok();
    case OrdersView::kReprintFailed:
      Orders::StageDetail(panel, Order1042());
      Orders::StageReprintLine(panel, "Reprint failed: no receipt printer configured", true);
      return Ok();
    case OrdersView::kReprintStations:
      Orders::StageDetail(panel, Order1042());
    {
      // Text and error flag both come from the formatter, here for two submitted and none skipped,
      // so the scene follows any change in its wording.
      const sale_texts::StationReprintMessage line =
          sale_texts::formatStationReprintMessage({.Submitted = 2, .Skipped = 0});
      Orders::StageReprintLine(panel, line.text, line.isError);
      return Ok();
    }
  }
  // Reached only by a value outside the enum, as each view returns above.
  return Ok();
}

Result<print::Image> OrdersStage::Shoot(bool dark) {
  // The callback holds this stage by reference and is meant to run within the call, while the
  // stage is alive.
  return parts_->base->Shoot(dark, "orders", scene_.name, [&] { return stageView(); });
}

}  // namespace qb::screens
