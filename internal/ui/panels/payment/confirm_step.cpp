// The confirmation step's operations: "New Order", the receipt and station
// ticket reprints, each on a task of its own over copies of the placed sale,
// on a cart of its own so that the register's is never touched, and the
// offline sale's state as the queue's changes give it.
#include <utility>

#include "internal/events/topic.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/offline_orders/repo.h"
#include "internal/modules/offline_orders/topics.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/sale_texts/reprint_status.h"

namespace qb::payment_panel {

namespace {

constexpr const char* kReprintUnavailable = "Reprint unavailable: receipt service not ready";

// What a reprint task is handed at the press: the placed sale as it was.
struct PlacedSale {
  checkout::OrderResult order;
  checkout::CartSnapshot cart;
  checkout::PaymentState payment;
};

// The sale a reprint prints; none before an order with its cart copy.
std::optional<PlacedSale> CopyOfSale(const std::optional<checkout::OrderResult>& order,
                                     const std::optional<checkout::CartSnapshot>& cart,
                                     const std::optional<checkout::PaymentState>& payment) {
  if (!order || !cart) return std::nullopt;
  return PlacedSale{*order, *cart, payment.value_or(checkout::PaymentState{})};
}

}  // namespace

StationReprintOutcome StationReprintOutcomeOf(const Result<checkout::StationFanOutResult>& reprint) {
  if (!reprint) return {.message = "Reprint failed: " + reprint.error().Message(), .isError = true, .batch = std::nullopt};
  sale_texts::StationReprintMessage said = sale_texts::formatStationReprintMessage(*reprint);
  StationReprintOutcome outcome{.message = std::move(said.text), .isError = said.isError, .batch = std::nullopt};
  // A fan-out that stopped before making any ticket has no batch to follow.
  if (!reprint->BatchID.empty()) outcome.batch = reprint->BatchID;
  return outcome;
}

void PaymentWizard::startNewOrder() {
  // Staff saw the sale end: a restart from here on need not tell them.
  spawn("lastSaleSeen", [module = module_] { module->LastSaleSeen(qb::Context::Background()); });
  module_->Cart()->Clear();
  confirmedCart_.reset();
  confirmedPayment_.reset();
  Cancel();
}

void PaymentWizard::reprintReceipt() {
  std::optional<PlacedSale> sale = CopyOfSale(orderResult_, confirmedCart_, confirmedPayment_);
  if (!sale) return;
  spawn("reprintReceipt", [module = module_, logger = logger_, &window = window_, sale = std::move(*sale)] {
    const std::shared_ptr<checkout::ReceiptService> receipt = module->Receipt();
    if (!receipt) {
      logger.Warn("receipt service not available for reprint");
      return;
    }
    checkout::Cart cart;
    cart.Restore(sale.cart);
    if (Status printed = receipt->ReprintOrderReceipt(qb::Context::Background(), sale.order, cart, sale.payment);
        !printed) {
      logger.Error("failed to reprint receipt", {{"error", printed.error()}});
    } else {
      logger.Info("receipt reprinted", {{"order_number", sale.order.OrderNumber}});
    }
    window.RequestRedraw();
  });
}

void PaymentWizard::reprintStationTickets() {
  std::optional<PlacedSale> sale = CopyOfSale(orderResult_, confirmedCart_, confirmedPayment_);
  if (!sale) return;
  spawn("reprintStationTickets",
        [module = module_, shared = shared_, logger = logger_, &window = window_, sale = std::move(*sale)] {
          auto stage = [&](StationReprintOutcome outcome) {
            std::lock_guard lock(shared->mu);
            // Two reprints before a frame: the later one's banner, and the
            // batch of whichever made one.
            if (!outcome.batch && shared->stationReprint) outcome.batch = shared->stationReprint->batch;
            shared->stationReprint = std::move(outcome);
          };
          const std::shared_ptr<checkout::ReceiptService> receipt = module->Receipt();
          if (!receipt) {
            logger.Warn("receipt service not available for station reprint");
            stage({.message = kReprintUnavailable, .isError = true, .batch = std::nullopt});
            window.RequestRedraw();
            return;
          }
          checkout::Cart cart;
          cart.Restore(sale.cart);
          Result<checkout::StationFanOutResult> reprint =
              receipt->ReprintStationTickets(qb::Context::Background(), sale.order, cart, sale.payment);
          if (!reprint) {
            logger.Error("failed to reprint station tickets", {{"error", reprint.error()}});
          } else {
            logger.Info("station tickets reprinted", {{"order_number", sale.order.OrderNumber},
                                                      {"submitted", std::int64_t{reprint->Submitted}},
                                                      {"skipped", std::int64_t{reprint->Skipped}}});
          }
          stage(StationReprintOutcomeOf(reprint));
          window.RequestRedraw();
        });
}

void PaymentWizard::applyStationReprint(StationReprintOutcome outcome) {
  stationReprintMsg_ = std::move(outcome.message);
  stationReprintIsErr_ = outcome.isError;
  if (outcome.batch) stationBatch_ = std::move(*outcome.batch);
  invalidate();
}

events::UnsubscribeFunc PaymentWizard::followOfflineQueue() {
  const std::shared_ptr<events::Bus>& bus = module_->Bus();
  if (!bus) return {};
  // The handler holds only what outlives the subscription: the shared
  // state, the module, and the register's tasks and window.
  return events::Subscribe(
      *bus, offline_orders::kChanged,
      [shared = shared_, module = module_, &tasks = tasks_, &window = window_, logger = logger_](
          const Context&, const events::NoPayload&) -> Status {
        std::string key;
        {
          std::lock_guard lock(shared->mu);
          key = shared->offlineSaleKey;
        }
        const std::shared_ptr<offline_orders::Repo>& queue = module->OfflineRepo();
        if (key.empty() || !queue) return Ok();
        return telemetry::SafeGo(tasks, logger, "offlineSaleState", [shared, queue, &window, logger, key] {
          Result<std::optional<offline_orders::OfflineOrder>> row =
              queue->GetByIdempotencyKey(Context::Background(), key);
          if (!row) {
            logger.Warn("failed to read the offline sale's state", {{"error", row.error()}});
            return;
          }
          if (!*row) return;
          {
            std::lock_guard lock(shared->mu);
            shared->offlineState = OfflineSaleState{
                .queueKey = key, .status = (*row)->Status, .orderNumber = (*row)->SyncedOrderNumber.value_or("")};
          }
          window.RequestRedraw();
        });
      });
}

std::optional<checkout::CartSnapshot> PaymentWizard::placedSale() const {
  if (!active_ || step_ != kConfirmStep || !orderResult_) return std::nullopt;
  return confirmedCart_;
}

std::string PaymentWizard::offlineSaleKey() const {
  // The queue keeps a capture under its cart's station reference.
  return orderResult_ && placedOffline_ && confirmedCart_ ? confirmedCart_->StationReference : std::string();
}

void PaymentWizard::followOfflineSale() {
  offlineState_.reset();
  std::lock_guard lock(shared_->mu);
  shared_->offlineSaleKey = offlineSaleKey();
  shared_->offlineState.reset();
}

void PaymentWizard::applyOfflineState(OfflineSaleState state) {
  // A lookup that ends after its sale was left speaks for it no longer.
  if (state.queueKey.empty() || state.queueKey != offlineSaleKey()) return;
  offlineState_ = std::move(state);
  invalidate();
}

}  // namespace qb::payment_panel
