// Order submission: Place Order's checks on the UI thread, then a task that
// places the sale (or captures it offline) and prints it. The task works on
// a private cart restored from the sale as it was at the press, so the next
// sale rung up meanwhile is neither placed nor cleared with this one.
#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <utility>

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/orders/order_error.h"
#include "internal/modules/checkout/orders/order_service.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/modules/checkout/reference/customer_service.h"
#include "internal/modules/telemetry/safe_go.h"
#include "internal/ui/panels/payment/payment_step_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/sale_texts/reprint_status.h"

namespace qb::payment_panel {

namespace {

constexpr const char* kPlacementCrashed = "Something went wrong placing the order. Please try again.";
constexpr const char* kOrdersUnavailable = "order service not ready";
constexpr const char* kSignInRefused =
    "Your sign-in has expired. Sign in again to place this sale; the cart is kept.";

// What the staff read of a refusal: the backend's validation messages, one
// line each, else the engine's text.
std::vector<std::string> RefusalLines(const Error& refused) {
  if (const checkout::OrderError* order = refused.Detail<checkout::OrderError>()) return order->Messages;
  return {refused.Message()};
}

// The receipt's cash line shows the cash taken: the first cash split.
void SetCashTendered(checkout::PaymentState& payment) {
  for (const checkout::PaymentSplit& split : payment.Splits) {
    if (split.MethodCode != "cash") continue;
    payment.CashTendered = split.Amount;
    return;
  }
}

PlacementOutcome Refused(std::vector<std::string> lines) {
  PlacementOutcome outcome;
  outcome.errors = std::move(lines);
  return outcome;
}

// A sign-in turned away is told as what to do about it.
PlacementOutcome RefusalOf(const Error& refused) {
  if (!checkout::RefusesTheSignIn(refused)) return Refused(RefusalLines(refused));
  PlacementOutcome outcome = Refused({kSignInRefused});
  outcome.signInRefused = true;
  return outcome;
}

// Prints the placed sale; none when there is nothing to show for it.
std::optional<StationReprintOutcome> AutoPrint(checkout::ReceiptService* receipt, const logging::Logger& logger,
                                               const checkout::OrderResult& order, const checkout::Cart& cart,
                                               const checkout::PaymentState& payment) {
  const qb::Context ctx = qb::Context::Background();
  if (!receipt) {
    logger.Warn("receipt service is nil — auto-print skipped");
    return std::nullopt;
  }
  if (cart.StationFired()) {
    // The kitchen has its tickets already; only the customer's receipt.
    if (Status printed = receipt->PrintCustomerReceipt(ctx, order, cart, payment); !printed) {
      logger.Warn("failed to auto-print customer receipt", {{"error", printed.error()}});
      return StationReprintOutcome{.message = "Auto-print failed: " + printed.error().Message(), .isError = true,
                                   .batch = std::nullopt};
    }
    return std::nullopt;
  }
  const checkout::OrderReceiptPrint printed = receipt->PrintOrderReceipt(ctx, order, cart, payment);
  if (!printed.Receipt) {
    logger.Warn("failed to auto-print receipt", {{"error", printed.Receipt.error()}});
    return StationReprintOutcome{.message = "Auto-print failed: " + printed.Receipt.error().Message(),
                                 .isError = true, .batch = std::nullopt};
  }
  const checkout::StationFanOutResult& stations = printed.Stations;
  logger.Info("auto-print receipt submitted", {{"order_number", order.OrderNumber},
                                               {"station_submitted", std::int64_t{stations.Submitted}},
                                               {"station_skipped", std::int64_t{stations.Skipped}}});
  StationReprintOutcome outcome{.message = {}, .isError = false, .batch = stations.BatchID};
  if (sale_texts::StationFanOutReports(stations)) {
    sale_texts::StationReprintMessage said = sale_texts::formatStationReprintMessage(stations);
    outcome.message = std::move(said.text);
    outcome.isError = said.isError;
  }
  return outcome;
}

}  // namespace

std::optional<std::string> PaymentWizard::splitsFromFields() {
  checkout::PaymentState& state = *paymentState_;
  state.Splits.clear();
  if (creditCoversTotal()) return std::nullopt;
  const std::vector<checkout::PaymentMethod> visible = visibleMethods();
  for (std::size_t i = 0; i < std::min(visible.size(), methodFields_.size()); ++i) {
    const std::string text(TrimSpace(methodFields_[i]->Text()));
    if (text.empty() || text == "0") continue;
    Result<decimal::Decimal> amount = checkout::ParseAmount(text);
    // A negative tender would reach the backend as a payment taken back.
    if (!amount || amount->Sign() < 0) return fmt::format("Invalid amount for {}: {}", visible[i].Name, text);
    if (amount->IsZero()) continue;
    state.Splits.push_back({.MethodID = visible[i].ID,
                            .MethodCode = visible[i].Code(),
                            .MethodName = visible[i].Name,
                            .Amount = *amount});
  }
  return std::nullopt;
}

void PaymentWizard::submitOrder() {
  payErrors_.clear();
  paySignInRefused_ = false;
  if (!paymentState_) return;
  if (std::optional<std::string> refused = splitsFromFields()) {
    payErrors_.push_back(std::move(*refused));
    invalidate();
    return;
  }
  const std::shared_ptr<checkout::Cart> registerCart = module_->Cart();
  if (!paymentState_->IsComplete()) {
    payErrors_.push_back(fmt::format("Remaining: {} — allocate full amount",
                                     Money2(paymentState_->Remaining(), registerCart->Currency())));
    invalidate();
    return;
  }
  payLoading_ = true;
  invalidate();

  // The sale as it stands now is what is placed and printed, under its own
  // idempotency key.
  registerCart->StationReference();
  checkout::PaymentState payment = *paymentState_;
  SetCashTendered(payment);
  const std::string channel = selectedChannel_ >= 0 && static_cast<std::size_t>(selectedChannel_) < channels_.size()
                                  ? channels_[static_cast<std::size_t>(selectedChannel_)].ID
                                  : std::string();
  // A crash after the order was staged must not take its confirmation back.
  auto staged = std::make_shared<std::atomic<bool>>(false);
  spawn(
      "submitOrder",
      [module = module_, shared = shared_, logger = logger_, &window = window_, &tasks = tasks_, staged,
       sale = registerCart->Snapshot(), payment = std::move(payment), channel] {
        const qb::Context ctx = qb::Context::Background();
        auto stagePlacement = [&](PlacementOutcome outcome) {
          std::lock_guard lock(shared->mu);
          shared->placement = std::move(outcome);
        };
        const std::shared_ptr<checkout::OrderService> orders = module->Orders();
        if (!orders) {
          stagePlacement(Refused({kOrdersUnavailable}));
          window.RequestRedraw();
          return;
        }
        checkout::Cart cart;
        cart.Restore(sale);
        Result<checkout::OrderResult> placed = orders->PlaceOrderResilient(ctx, cart, payment, channel);
        if (!placed) {
          stagePlacement(RefusalOf(placed.error()));
          window.RequestRedraw();
          return;
        }
        const checkout::OrderResult order = *placed;
        stagePlacement({.errors = {}, .order = order, .cart = cart.Snapshot(), .payment = payment});
        *staged = true;
        window.RequestRedraw();

        if (payment.UseStoreCredit) {
          if (std::shared_ptr<checkout::CustomerService> customers = module->Customers()) {
            Status started = telemetry::SafeGo(tasks, logger, "reloadCustomers", [customers, logger] {
              if (Status reloaded = customers->Reload(qb::Context::Background()); !reloaded) {
                logger.Warn("failed to refresh customer balances after store-credit order",
                            {{"error", reloaded.error()}});
              }
            });
            if (!started) logger.Warn("background task not started", {{"task", "reloadCustomers"}});
          }
        }

        const std::shared_ptr<checkout::ReceiptService> receipt = module->Receipt();
        std::optional<StationReprintOutcome> printed = AutoPrint(receipt.get(), logger, order, cart, payment);
        if (!printed) return;
        {
          std::lock_guard lock(shared->mu);
          shared->autoPrint = AutoPrintOutcome{.saleKey = checkout::SaleKey(order), .banner = std::move(*printed)};
        }
        window.RequestRedraw();
      },
      [shared = shared_, staged](const std::string&) {
        if (*staged) return;
        shared->placement = Refused({kPlacementCrashed});
      });
}

void PaymentWizard::applyPlacement(PlacementOutcome outcome) {
  payLoading_ = false;
  invalidate();
  if (!outcome.order) {
    payErrors_ = std::move(outcome.errors);
    paySignInRefused_ = outcome.signInRefused;
    return;
  }
  // Cleared only while it still holds the placed sale: a reset meanwhile
  // started another one.
  const std::shared_ptr<checkout::Cart> cart = module_->Cart();
  if (cart->Snapshot().StationReference == outcome.cart.StationReference) cart->Clear();
  placedOffline_ = outcome.order->Offline;
  orderResult_ = std::move(outcome.order);
  confirmedCart_ = std::move(outcome.cart);
  confirmedPayment_ = std::move(outcome.payment);
  followOfflineSale();
  stationReprintMsg_.clear();
  stationReprintIsErr_ = false;
  stationBatch_.clear();
  step_ = kConfirmStep;
}

void PaymentWizard::applyAutoPrint(AutoPrintOutcome outcome) {
  // A print that ends after its sale was left speaks for it no longer.
  if (!orderResult_ || checkout::SaleKey(*orderResult_) != outcome.saleKey) return;
  applyStationReprint(std::move(outcome.banner));
}

}  // namespace qb::payment_panel
