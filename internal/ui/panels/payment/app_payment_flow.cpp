// The wizard's side of a scan checkout: starting one for the cart, resuming
// a saved one, letting it go, and the paid order it leaves on the
// confirmation step with its printing.
#include <chrono>
#include <utility>

#include "internal/ids/uuid.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/module.h"
#include "internal/modules/checkout/orders/payment_state.h"
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"
#include "internal/modules/checkout/receipts/receipt_service.h"
#include "internal/ui/panels/payment/app_payment_texts.h"
#include "internal/ui/panels/payment/payment_wizard.h"
#include "internal/ui/panels/sale_texts/reprint_status.h"

namespace qb::payment_panel {

using namespace scan_texts;

namespace {

// The receipt and the station tickets share it.
constexpr std::chrono::seconds kPaidPrintLimit{15};

// The tender as the backend recorded it: one split per payment whose amount
// is a number.
checkout::PaymentState PaidTender(const checkout::OrderDetail& detail) {
  // A Payable that doesn't parse falls back to a default Decimal, so a malformed total still gives
  // a tender to show and the confirmation goes ahead.
  checkout::PaymentState paid =
      checkout::NewPaymentState(decimal::Decimal::Parse(detail.Payable()).value_or(decimal::Decimal()), {});
  // Any split NewPaymentState put in goes, so that the list holds recorded payments alone.
  paid.Splits.clear();
  for (const checkout::OrderPayment& payment : detail.Payments) {
    Result<decimal::Decimal> amount = decimal::Decimal::Parse(payment.Amount);
    // An unreadable amount drops that payment only: amounts "12.50" and "abc" leave one split, of
    // 12.50. The split carries the payment's name, with 0 and an empty code where a till method
    // would have its own.
    if (!amount) continue;
    paid.Splits.push_back({.MethodID = 0, .MethodCode = {}, .MethodName = payment.MethodName(), .Amount = *amount});
  }
  return paid;
}

}  // namespace

// Hands out a copy of the hidden flag, so the caller can't reach or change the scan itself;
// nullopt means no scan is held.
std::optional<AppPaymentSheet> PaymentWizard::appPay() const {
  if (!appPay_) return std::nullopt;
  return AppPaymentSheet{.hidden = appPay_->hidden};
}

// A failed load still creates a scan, without a record, so there is something to carry the error.
// With nothing saved, appPay_ stays as it was. A loaded record comes back hidden and is refreshed
// at once.
void PaymentWizard::resumeSavedScan() {
  Result<std::optional<checkout::PosPayRecovery>> loaded = module_->LoadPosPay(qb::Context::Background());
  if (!loaded) {
    appPay_ = newAppPayment(*this, std::nullopt);
    appPay_->err = kSavedUnreadable;
    appPay_->hidden = true;
    return;
  }
  if (!*loaded) return;
  const checkout::PosPayRecovery& record = **loaded;
  // The log line has to come before the move below, since `record` refers into `loaded` and its
  // strings may be empty afterwards.
  logger_.Info("scan recovery loaded",
               {{"has_session", !record.SessionID.empty()}, {"has_collection", !record.CollectionKey.empty()}});
  appPay_ = newAppPayment(*this, std::move(**loaded));
  appPay_->hidden = true;
  appPay_->refresh();
}

// The mint key is made here and saved in the record before the first refresh. The refresh job
// mints under the record's key, so a resumed record repeats the same mint instead of opening a
// second one.
void PaymentWizard::startAppPayment() {
  const std::shared_ptr<checkout::PosPayService> posPay = module_->PosPay();
  if (!posPay) return;
  const std::shared_ptr<checkout::Cart> cart = module_->Cart();
  // Every mint of this sale drafts the order under one key.
  cart->StationReference();
  // The sign test comes before the cast, as -1 would turn into a huge index. With 3 channels, 0 to
  // 2 pass; -1 and 3 fall back to channel "1".
  const bool channelChosen = selectedChannel_ >= 0 && static_cast<std::size_t>(selectedChannel_) < channels_.size();
  checkout::PosPayRecovery record{
      .ActorID = module_->PosPayActorID(),
      .StoreID = posPay->StoreID(),
      .MintKey = ids::NewUUIDv4(),
      .SessionID = {},
      .ChannelID = channelChosen ? channels_[static_cast<std::size_t>(selectedChannel_)].ID : std::string("1"),
      .Snapshot = cart->Snapshot(),
      .CollectionKey = {},
      .CollectionMethod = 0,
      .CollectionAmount = 0,
      .CancelPending = false,
  };
  // No restart is asked for here, because the replacement is created on the next line.
  if (appPay_) dropAppPay(false);
  appPay_ = newAppPayment(*this, record);
  AppPayment& scan = *appPay_;
  scan.persisted_ = false;
  // If the save fails, the method returns before refresh(), so no session is minted for a record
  // that couldn't be resumed. The scan stays in place to show the error.
  if (!module_->SavePosPay(qb::Context::Background(), record)) {
    scan.err = kRecoveryNotSaved;
    return;
  }
  scan.persisted_ = true;
  scan.refresh();
}

// The scan is moved to droppedAppPay_ rather than destroyed here, so it outlives this call. With
// no scan held, nothing happens, not even a restart.
void PaymentWizard::dropAppPay(bool restart) {
  if (!appPay_) return;
  droppedAppPay_ = std::move(appPay_);
  if (restart && !starting_) restartPending_ = true;
  invalidate();
}

// orderResult_ has to be filled before printPaidScan runs, since the print task's sale key is
// computed from it. The station message, error flag and batch are cleared so that nothing from an
// earlier sale shows on this confirmation.
void PaymentWizard::confirmPaidScan(const checkout::OrderDetail& detail, const checkout::CartSnapshot& cart) {
  orderResult_ = checkout::OrderResult{};
  orderResult_->ID = detail.ID;
  orderResult_->OrderNumber = detail.OrderNumber;
  orderResult_->TotalPrice = detail.TotalPrice;
  orderResult_->Status = detail.Status;
  orderResult_->CreatedAt = detail.CreatedAt;
  confirmedCart_ = cart;
  confirmedPayment_ = PaidTender(detail);
  placedOffline_ = false;
  followOfflineSale();
  stationReprintMsg_.clear();
  stationReprintIsErr_ = false;
  stationBatch_.clear();
  step_ = kConfirmStep;
  invalidate();
  printPaidScan(detail, cart.StationFired);
}

void PaymentWizard::printPaidScan(const checkout::OrderDetail& detail, bool stationFired) {
  std::shared_ptr<checkout::ReceiptService> receipt = module_->Receipt();
  if (!receipt) return;
  // The key is taken from orderResult_ now, and the task works on copies, so a later sale can't
  // change what it prints or reports. The window is captured by reference and has to outlive the
  // task.
  spawn("printPaidScan", [receipt = std::move(receipt), detail, stationFired, shared = shared_, &window = window_,
                          saleKey = checkout::SaleKey(*orderResult_)] {
    // One context covers both prints: a receipt that takes 12 of the 15 seconds leaves 3 for the
    // station tickets.
    auto [ctx, cancel] = WithTimeout(qb::Context::Background(), kPaidPrintLimit);
    StationReprintOutcome banner;
    // A failed receipt is noted but doesn't stop the station tickets.
    if (Status printed = receipt->PrintOrderDetailReceipt(ctx, detail); !printed) {
      banner.message = kReceiptFailed;
      banner.isError = true;
    }
    // A cart whose items were already fired to the stations gets no second set of tickets.
    if (!stationFired) {
      Result<checkout::StationFanOutResult> stations = receipt->PrintOrderDetailStationTickets(ctx, detail);
      if (!stations) {
        banner.message = kStationFailed;
        banner.isError = true;
      } else {
        banner.batch = stations->BatchID;
        // A fan-out report is worded only if the receipt printed, so it can't cover the receipt
        // error. The batch is kept either way.
        if (!banner.isError && sale_texts::StationFanOutReports(*stations)) {
          sale_texts::StationReprintMessage said = sale_texts::formatStationReprintMessage(*stations);
          banner.message = std::move(said.text);
          banner.isError = said.isError;
        }
      }
    }
    cancel();
    {
      // The result crosses to the UI through shared state under its mutex, tagged with the sale it
      // belongs to. The redraw is requested after the lock is released.
      std::lock_guard lock(shared->mu);
      shared->autoPrint = AutoPrintOutcome{.saleKey = saleKey, .banner = std::move(banner)};
    }
    window.RequestRedraw();
  });
}

}  // namespace qb::payment_panel
