/*
 * Builds the customer receipt of a sale and hands it to the spooler, for first prints and
 * reprints. For a first print, buildOrderPayload gathers the order, a cart snapshot, the tender,
 * tax, incentive and store profile into a document, and submitOriginal saves it before queuing it.
 * Reprints reach submitReprint with a finished document, which gets a new time, status and key.
 * submitOriginal and submitReprint use the spooler unchecked, so their callers must first make
 * sure there is one.
 */
#include "internal/modules/checkout/receipts/receipt_service.h"

#include <algorithm>
#include <utility>

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/cart_tax.h"
#include "internal/modules/checkout/cart/money_format.h"
#include "internal/modules/checkout/orders/receipt_rules.h"

namespace qb::checkout {

using decimal::Decimal;

namespace {

constexpr int kMaxCopies = 10;

print::ReceiptLineItem LineItem(const CartItem& line) {
  print::ReceiptLineItem item;
  item.Name = line.Name;
  item.Quantity = FormatQuantity(line.Quantity);
  item.UnitPrice = line.UnitPrice.String();
  item.Total = line.LineTotal().String();
  item.DiscountAmount = line.DiscountAmt.String();
  // Options and OptionPrices are filled in step, so an index means the same option in both. The
  // price covers the option's quantity: 150 each, taken twice, gives 300.
  for (const SelectedOption& option : line.Options) {
    item.Options.push_back(receiptOptionLabel(option.Name, option.GroupName, option.Quantity));
    item.OptionPrices.push_back((option.UnitPrice * option.Quantity).String());
  }
  return item;
}

void WriteTender(print::ReceiptPayload& document, const PaymentState& payment) {
  for (const PaymentSplit& split : payment.Splits) document.Payments.push_back({split.MethodName, split.Amount.String()});
  if (payment.StoreCreditApplied > Decimal()) {
    document.Payments.push_back({"Store credit", payment.StoreCreditApplied.String()});
  }
  if (const Decimal remaining = payment.Remaining(); remaining > Decimal()) document.BalanceDue = remaining.String();
  // Amount received and change belong to cash, so a sale without a cash split leaves both unset.
  if (std::ranges::any_of(payment.Splits, [](const PaymentSplit& s) { return s.MethodCode == "cash"; })) {
    document.AmountReceived = payment.CashTendered.String();
    if (const Decimal change = payment.ChangeDue(); change > Decimal()) document.Change = change.String();
  }
}

void WriteIncentive(print::ReceiptPayload& document, const IncentiveLine& incentive, const std::string& brand) {
  std::string promo(TrimSpace(incentive.ReceiptLine));
  if (promo.empty()) {
    // The outer trim removes the joining space when one part is empty: "Free tea" with no body
    // gives "Free tea", and two empty parts give nothing, so PromoText stays unset.
    promo = TrimSpace(std::string(TrimSpace(incentive.Headline)) + " " + std::string(TrimSpace(incentive.Body)));
  }
  if (!promo.empty()) document.PromoText = promo;
  const std::string_view claim = TrimSpace(incentive.ClaimURL);
  if (claim.empty()) return;
  document.FeedbackURL = claim;
  document.FeedbackLabel = brand.empty() ? "Scan to claim your gift" : "Scan to claim your " + brand + " gift";
}

}  // namespace

// configs_ is built from deps_, not from the parameter, which has been moved from by then. This
// relies on deps_ being declared before configs_ in the class.
ReceiptService::ReceiptService(ReceiptServiceDeps deps)
    : deps_(std::move(deps)), configs_(deps_.StationSync, deps_.HomeStore) {}

std::optional<connect::ReceiptProfile> ReceiptService::profile() const {
  return deps_.StationSync ? deps_.StationSync->ReceiptProfile() : std::nullopt;
}

std::optional<connect::TaxRulesetWire> ReceiptService::taxRules(std::string_view store_id) const {
  return configs_.TaxRules(store_id).value_or(std::nullopt);
}

std::chrono::system_clock::time_point ReceiptService::now() const {
  return deps_.Clock ? deps_.Clock->Now() : std::chrono::system_clock::now();
}

// Prints the backend's tax when it sent some for an online order; otherwise works it out from the
// cart and returns it, so that buildOrderPayload can use it in the total. An empty result means
// nothing was worked out here, not that the document has no tax. When the local tax comes to zero,
// the registration numbers are already written and stay.
std::optional<CartTax> ReceiptService::writeTax(print::ReceiptPayload& document, const OrderResult& order,
                                                const CartSnapshot& sale) const {
  const auto ruleset = taxRules(document.StoreID);
  const bool local = order.Offline || order.TaxTotal.empty();
  if (local && (!ruleset || ruleset->Lines.empty())) return std::nullopt;
  if (ruleset) {
    for (const connect::TaxRegistrationWire& registration : ruleset->Registrations) {
      if (!registration.Number.empty()) document.TaxRegistrations.push_back(registration.Number);
    }
  }
  if (!local) {
    document.TaxAmount = order.TaxTotal;
    document.TaxLines = receiptTaxLines(order.TaxLines);
    return std::nullopt;
  }
  auto tax = computeCartTax(ruleset, sale);
  if (!tax || tax->TotalTax.IsZero()) return std::nullopt;
  document.TaxAmount = tax->TotalTax.String();
  for (const tax::ComputedLine& line : tax->Lines) {
    mergeReceiptTaxLine(document.TaxLines, line.Label, line.TaxAmount, line.IsInclusive);
  }
  return tax;
}

print::ReceiptPayload ReceiptService::buildOrderPayload(const OrderResult& order, const Cart& cart,
                                                        const PaymentState* payment) const {
  // One snapshot serves the lines, subtotal, discount and tax, so they agree even if the cart
  // changes meanwhile.
  const CartSnapshot sale = cart.Snapshot();
  print::ReceiptPayload document;
  document.SchemaVersion = 1;
  document.OrderID = order.OrderNumber;
  document.OrderDate = receiptSaleTime(order.CreatedAt, *deps_.StoreClock, now());
  document.SaleID = SaleKey(order);
  document.Total = order.TotalPrice;

  std::string brand_word;
  if (auto store = deps_.SignIn->Store()) {
    document.StoreID = store->ID;
    document.Currency = store->Currency;
    document.StoreName = store->Name;
    document.CurrencySymbol = CurrencySymbol(store->Currency);
    brand_word = receiptBrand(store->OrganizationID, deps_.PartnerOrganizationID);
    document.CustomerBrand = brand_word;
  }
  if (auto user = deps_.SignIn->User()) document.CashierName = receiptCashierName(user->FirstName, user->LastName);
  if (sale.Customer) document.CustomerName = sale.Customer->Name;
  document.OrderType = sale.ServiceType;

  for (const CartItem& line : sale.Items) document.LineItems.push_back(LineItem(line));
  document.Subtotal = sale.Subtotal().String();
  if (const Decimal discount = sale.Discount(); discount > Decimal()) {
    document.DiscountAmount = discount.String();
    if (sale.Coupon) document.DiscountLabel = "Coupon: " + sale.Coupon->Code;
  }
  // Must follow the store block above, since the tax rules are looked up by document.StoreID.
  const std::optional<CartTax> local = writeTax(document, order, sale);
  document.FulfillmentCost = order.FulfillmentCost;
  document.CustomerFees = order.CustomerTotalFees;
  if (!order.Currency.empty()) document.Currency = order.Currency;
  // A capture's total holds its tax already; the tax worked out here stands
  // in for tax the backend did not send, so the total is what was collected.
  if (!order.Offline) {
    // local is set only when the cart gave a tax other than zero; then its total and inclusive
    // part replace the backend's. An offline order skips this and keeps the TotalPrice set near
    // the top.
    document.Total = local ? receiptPayable(order.TotalPrice, local->TotalTax.String(), local->InclusiveTax.String(),
                                            order.CustomerTotalFees)
                           : receiptPayable(order.TotalPrice, order.TaxTotal, order.TaxInclusiveTotal,
                                            order.CustomerTotalFees);
  }
  if (payment != nullptr) WriteTender(document, *payment);
  document.BarcodeData = order.OrderNumber;
  document.BarcodeType = "qr";
  if (order.Incentive) WriteIncentive(document, *order.Incentive, brand_word);
  applyReceiptProfile(document, profile());
  document.DocumentStatus = receiptStatus(order.Status);
  return document;
}

Result<std::vector<std::string>> ReceiptService::submitOriginal(const Context& ctx, const OrderResult& order,
                                                                print::ReceiptPayload document) {
  // Saving comes first, so a failed save stops the print, and a sale with auto-print off still has
  // an original to reprint. It must also precede the move of the document into the request.
  if (Status kept = deps_.Spooler->SaveReceiptOriginal(ctx, document); !kept) return Fail(kept.error());
  print::ReceiptSubmitRequest request;
  // Depends on the sale alone, so submitting the same sale twice gives the same key; reprints add
  // a time to theirs.
  request.IdempotencyKey = "order-" + SaleKey(order);
  request.Payload = std::move(document);
  request.Copies = 1;
  request.Source = "local";
  // A profile that is not configured or belongs to another store is passed over, which leaves one
  // copy and lets the receipt print.
  if (auto configured = profile();
      configured && configured->SettingsConfigured && configured->StoreID == request.Payload.StoreID) {
    if (!configured->Settings.AutoPrint) return std::vector<std::string>{};
    if (configured->Settings.Copies > 0) {
      // Capped before the narrowing to int, so a huge setting cannot overflow it: 25 becomes 10.
      // Zero or less keeps the default of one.
      request.Copies = static_cast<int>(std::min<std::int64_t>(configured->Settings.Copies, kMaxCopies));
    }
  }
  return deps_.Spooler->Submit(ctx, request);
}

// Success can also mean that nothing was printed: without a spooler, or with auto-print off, when
// the list of job IDs is empty.
Status ReceiptService::PrintCustomerReceipt(const Context& ctx, const OrderResult& order, const Cart& cart,
                                            const PaymentState& payment) {
  if (deps_.Spooler == nullptr) {
    deps_.Logger.Warn("receipt spooler not available, skipping print");
    return Ok();
  }
  auto jobs = submitOriginal(ctx, order, buildOrderPayload(order, cart, &payment));
  if (!jobs) return FailWrap(jobs.error(), "submit receipt");
  deps_.Logger.Info("customer receipt queued (station fan-out skipped — already fired)",
                    {{"order_number", order.OrderNumber}, {"job_ids", joinIDs(*jobs)}});
  return Ok();
}

Status ReceiptService::submitReprint(const Context& ctx, print::ReceiptPayload document, const std::string& order_id,
                                     const std::string& order_number, const std::string& status) {
  // One clock reading serves both the printed time and the key. For order "A1" at 1700000000123 ms
  // the key is "reprint-A1-1700000000123", so a later reprint gets a different one.
  const auto at = now();
  document.ReprintedAt = receiptSaleTime("", *deps_.StoreClock, at);
  document.DocumentStatus = receiptStatus(status);
  print::ReceiptSubmitRequest request;
  request.ReprintOf = "order:" + order_id;
  request.IdempotencyKey =
      "reprint-" + order_id + "-" +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count());
  request.Payload = std::move(document);
  request.Copies = 1;
  request.Source = "local";
  auto jobs = deps_.Spooler->Submit(ctx, request);
  if (!jobs) return FailWrap(jobs.error(), "submit receipt reprint");
  deps_.Logger.Info("receipt reprint queued", {{"order_number", order_number}, {"job_ids", joinIDs(*jobs)}});
  return Ok();
}

}  // namespace qb::checkout
