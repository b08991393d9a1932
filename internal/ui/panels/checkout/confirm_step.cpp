// The confirmation step's operations: "New Order", and the receipt and
// station ticket reprints, each on a task of its own over copies of the
// placed sale, on a cart of its own so that the register's is never touched.
#include <utility>

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/ui/panels/checkout/payment_wizard.h"
#include "internal/ui/panels/checkout/reprint_status.h"

namespace qb::checkout_panel {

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
  StationReprintMessage said = formatStationReprintMessage(*reprint);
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

}  // namespace qb::checkout_panel
