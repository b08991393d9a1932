/*
 * Prints a receipt again, either for a sale still at hand or for an order read from history. Both
 * paths prepare a substitute document, ask the spooler for the stored original and let that
 * replace the substitute when found. Only a substitute that is actually used gets a reconstruction
 * note. Both then go through submitReprint, which stamps the time and status and queues the job.
 * Without a spooler they log a warning and report success.
 */
#include <utility>

#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/orders/receipt_rules.h"
#include "internal/modules/checkout/receipts/receipt_service.h"

// Reprints: the stored original when there is one, so that the copy shows
// the original tender and change; otherwise a document rebuilt from what is
// at hand, which says so.
namespace qb::checkout {

namespace {

constexpr const char* kRebuiltFromSale = "Reconstructed from sale data; original receipt unavailable";
constexpr const char* kRebuiltFromHistory =
    "Reconstructed from order history; original tender/change and receipt may be unavailable";

std::string CreatorName(const OrderUser& user) {
  return user.DisplayName.empty() ? receiptCashierName(user.FirstName, user.LastName) : user.DisplayName;
}

}  // namespace

// Fills the document from the order, with the store's identity taken from the signed-in store and
// left unset if there is none. It sets no amount received or change.
print::ReceiptPayload ReceiptService::rebuildFromDetail(const OrderDetail& order) const {
  print::ReceiptPayload document;
  if (auto store = deps_.SignIn->Store()) {
    document.StoreID = store->ID;
    document.StoreName = store->Name;
    document.CustomerBrand = receiptBrand(store->OrganizationID, deps_.PartnerOrganizationID);
  }
  document.SaleID = order.ID;
  document.OrderID = document.BarcodeData = order.OrderNumber;
  document.BarcodeType = "qr";
  document.OrderDate = receiptHistoricalTime(order.CreatedAt, *deps_.StoreClock, now());
  if (order.CreatedBy) document.CashierName = CreatorName(*order.CreatedBy);
  document.CustomerName = order.CustomerDisplayName();
  document.Currency = order.TotalPriceCurrency;
  document.CurrencySymbol =
      order.TotalPriceCurrency.empty() ? "Currency unavailable" : CurrencySymbol(order.TotalPriceCurrency);
  for (const OrderItem& item : order.Items()) document.LineItems.push_back(detailReceiptLine(item));
  document.Subtotal = order.Subtotal();
  if (order.DiscountAmount != "" && order.DiscountAmount != "0" && order.DiscountAmount != "0.00") {
    document.DiscountAmount = order.DiscountAmount;
  }
  for (const OrderPayment& payment : order.Payments) {
    // Listing payments with another status would show them as money taken.
    if (payment.Status == "paid") document.Payments.push_back({payment.MethodName(), payment.Amount});
  }
  document.FulfillmentCost = order.FulfillmentCost;
  document.CustomerFees = order.CustomerTotalFees;
  document.TaxAmount = order.TaxTotal;
  document.Total = order.Payable();
  document.OrderType = order.ServiceMode;
  document.TaxLines = receiptTaxLines(order.TaxLines);
  return document;
}

Status ReceiptService::ReprintOrderReceipt(const Context& ctx, const OrderResult& order, const Cart& cart,
                                           const PaymentState& payment) {
  if (deps_.Spooler == nullptr) {
    deps_.Logger.Warn("receipt spooler not available, skipping reprint");
    return Ok();
  }
  // Built before the lookup because its StoreID is needed to find the original.
  print::ReceiptPayload document = buildOrderPayload(order, cart, &payment);
  auto original = deps_.Spooler->ReceiptOriginal(ctx, document.StoreID, SaleKey(order));
  // A failed lookup ends the reprint; going on would print a note that the original is unavailable
  // when that is not known.
  if (!original) return Fail(original.error());
  if (*original) {
    document = std::move(**original);
  } else {
    document.ReconstructionNote = kRebuiltFromSale;
  }
  return submitReprint(ctx, std::move(document), SaleKey(order), order.OrderNumber, order.Status);
}

Status ReceiptService::PrintOrderDetailReceipt(const Context& ctx, const OrderDetail& order) {
  if (deps_.Spooler == nullptr) {
    deps_.Logger.Warn("receipt spooler not available, skipping reprint");
    return Ok();
  }
  const std::string store_id = deps_.SignIn->StoreID();
  if (store_id.empty()) return Fail(ErrNoStoreSelected);
  print::ReceiptPayload document = rebuildFromDetail(order);
  auto original = deps_.Spooler->ReceiptOriginal(ctx, store_id, order.ID);
  // The second key is tried only when the first lookup worked and found nothing, so an error from
  // the first is kept for the check below. A client request ID of "abc" is looked up as
  // "client:abc".
  if (original && !*original && order.ClientRequestID && !order.ClientRequestID->empty()) {
    original = deps_.Spooler->ReceiptOriginal(ctx, store_id, "client:" + *order.ClientRequestID);
  }
  if (!original) return Fail(original.error());
  if (*original) {
    document = std::move(**original);
  } else {
    // The sale path needs no such call, as buildOrderPayload applies the profile itself; a stored
    // original does not go through it again here.
    applyReceiptProfile(document, profile());
    document.ReconstructionNote = kRebuiltFromHistory;
  }
  return submitReprint(ctx, std::move(document), order.ID, order.OrderNumber, order.Status);
}

}  // namespace qb::checkout
