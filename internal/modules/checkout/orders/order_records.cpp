/*
 * Fills order records from the backend's JSON and answers questions about them, such as the amount
 * due, a line's quantity or the names to display. The Read functions nest as the JSON does: an
 * order detail reads its cart, the cart its items, an item its product and options. Inside a
 * function, an ObjectReader gathers the members and Outcome reports at the end whether they could
 * be read, so a record must not be used when that status is a failure. Total prices and line
 * subtotals stay as text until a method needs to calculate with them.
 */
#include "internal/modules/checkout/orders/order_records.h"

#include <charconv>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "internal/base/text.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/modules/checkout/orders/receipt_rules.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"
#include "internal/modules/connect/endpoints/flex_id.h"
#include "internal/utf8/letter_case.h"

namespace qb::checkout {

using decimal::Decimal;

namespace {

// receiptPayable of an order's texts; the total as the backend wrote it when
// nothing is on top.
std::string orderPayable(const std::string& total_price, std::string_view tax_total, std::string_view inclusive_tax,
                         std::string_view fees) {
  // Taxes and fees are left to receiptPayable; this function just decides which spelling of the
  // amount to return.
  std::string payable = receiptPayable(total_price, tax_total, inclusive_tax, fees);
  auto total = Decimal::Parse(total_price);
  auto due = Decimal::Parse(payable);
  // Compares values and not texts, so "15.00" and "15" count as equal and the backend's "15.00" is
  // returned. If either text does not parse, the result of receiptPayable stands.
  return total && due && *total == *due ? total_price : payable;
}

}  // namespace

// An order without a customer and one whose customer has no name both read as "Walk-in".
std::string OrderSummary::CustomerName() const {
  if (!Customer || Customer->Name.empty()) return "Walk-in";
  return Customer->Name;
}

std::string OrderSummary::CashierName() const { return CreatedBy ? CreatedBy->DisplayName : std::string(); }

std::string OrderSummary::Payable() const {
  return orderPayable(TotalPrice, TaxTotal, TaxInclusiveTotal, CustomerTotalFees);
}

std::string OrderItem::ProductName() const { return Product ? Product->Name : "Unknown"; }

// Gives the quantity as a decimal whichever way the backend wrote it. A JSON number goes through a
// double, so 1.50 becomes 1.5; text is trimmed and parsed directly, with no double in between.
// What cannot be parsed counts as zero, so a caller cannot tell it from a real zero.
Decimal OrderItem::QtyDecimal() const {
  switch (Quantity.Kind) {
    case OrderQuantity::Form::kNumber: {
      // The backend's decoder reads a number as a double: its shortest text.
      const double value = std::strtod(Quantity.Text.c_str(), nullptr);
      char buffer[64];
      // Without a precision argument, to_chars writes the shortest text that reads back as the
      // same double, so 0.1 stays "0.1" and gains no stray digits. The 64 characters are more than
      // that text can need.
      auto [end, failed] = std::to_chars(buffer, buffer + sizeof buffer, value);
      if (failed != std::errc()) return Decimal();
      return Decimal::Parse(std::string_view(buffer, end - buffer)).value_or(Decimal());
    }
    case OrderQuantity::Form::kText:
      return Decimal::Parse(TrimSpace(Quantity.Text)).value_or(Decimal());
    // Reached when the quantity was neither a number nor text, such as a boolean or an object.
    default:
      return Decimal();
  }
}

// Drops the fraction and does not round: 2.75 gives 2. A value too large for 64 bits gives 0.
std::int64_t OrderItem::Qty() const {
  return QtyDecimal().Round(0, decimal::RoundingMode::kTruncate).ToInt64().value_or(0);
}

std::string OrderItem::QtyDisplay() const { return FormatQuantity(QtyDecimal()); }

std::string OrderPayment::MethodName() const { return PaymentMethod ? PaymentMethod->Name : "Unknown"; }

// Compares the source without regard to case or outer spaces, so " Internal " is not a marketplace
// order. An empty source counts as the shop's own as well.
bool OrderDetail::IsMarketplace() const {
  const std::string source = utf8::LowerEachRune(TrimSpace(SourceSystem));
  return !source.empty() && source != "internal";
}

// Returns a copy, so changes to the result do not reach the order; without a cart it is empty.
std::vector<OrderItem> OrderDetail::Items() const { return Cart ? Cart->Items : std::vector<OrderItem>{}; }

// Prefers the display name and falls back to the plain name. Unlike OrderSummary::CustomerName, a
// missing customer gives empty text and not "Walk-in".
std::string OrderDetail::CustomerDisplayName() const {
  if (!Customer) return "";
  return Customer->DisplayName.empty() ? Customer->Name : Customer->DisplayName;
}

std::string OrderDetail::CashierDisplayName() const { return CreatedBy ? CreatedBy->DisplayName : std::string(); }

std::string OrderDetail::Payable() const {
  return orderPayable(TotalPrice, TaxTotal, TaxInclusiveTotal, CustomerTotalFees);
}

// Adds up the line subtotals. One that does not parse makes the whole result empty, since a
// partial sum would look like a real one: "10" and "x" give "", not "10". A cart without lines
// gives the text of zero, which differs from the empty text for no cart.
std::string OrderDetail::Subtotal() const {
  if (!Cart) return "";
  Decimal sum;
  for (const OrderItem& item : Cart->Items) {
    auto subtotal = Decimal::Parse(item.Subtotal);
    if (!subtotal) return "";
    sum += *subtotal;
  }
  return sum.String();
}

namespace {

// Keeps a member that was not sent apart from one sent as empty text: the first leaves the field
// unset, the second sets it to "". A member of the wrong kind is reported through the reader's
// Outcome.
void OptionalText(jsonx::ObjectReader& r, std::string_view key, std::optional<std::string>& field) {
  if (r.Member(key) == nullptr) return;
  std::string text;
  r.Text(key, text);
  field = std::move(text);
}

Status ReadTaxLine(const jsonx::Value& value, const std::string& path, OrderTaxLine& line) {
  jsonx::ObjectReader r(value, path);
  r.Text("label", line.Label);
  // connect::Decimal is a function that reads an amount member; it is not the decimal::Decimal
  // type that this namespace calls Decimal.
  connect::Decimal(r, "tax_amount", line.TaxAmount);
  r.Bool("is_inclusive", line.IsInclusive);
  return r.Outcome();
}

// The value is read as an integer, unlike the order's amounts, and the expiry stays as the text
// that was sent.
Status ReadIncentive(const jsonx::Value& value, const std::string& path, IncentiveLine& line) {
  jsonx::ObjectReader r(value, path);
  r.Text("offer_id", line.OfferID);
  r.Text("kind", line.Kind);
  r.Int("value_minor", line.ValueMinor);
  r.Text("currency", line.Currency);
  r.Text("headline", line.Headline);
  r.Text("body", line.Body);
  r.Text("receipt_line", line.ReceiptLine);
  r.Text("claim_url", line.ClaimURL);
  r.Text("expires_at", line.ExpiresAt);
  return r.Outcome();
}

// Keeps an object as JSON text without interpreting its members, so a stock conflict item such as
// {"sku": "A"} can carry fields this code does not know. Anything but an object is an error that
// names the path.
Status ReadRawObject(const jsonx::Value& value, const std::string& path, std::string& text) {
  if (value.GetKind() != jsonx::Kind::kObject) {
    return Fail(Wrap(jsonx::KindError(value, "an object"), path));
  }
  jsonx::Writer w;
  w.Raw(value);
  text = w.Take();
  return Ok();
}

// Customer and user ids are read strictly as integers, whereas order, cart, item, product and
// payment ids go through ReadFlexMember.
Status ReadCustomer(const jsonx::Value& value, const std::string& path, OrderCustomer& customer) {
  jsonx::ObjectReader r(value, path);
  r.Int("id", customer.ID);
  r.Text("name", customer.Name);
  r.Text("display_name", customer.DisplayName);
  r.Text("phone_number", customer.PhoneNumber);
  return r.Outcome();
}

Status ReadUser(const jsonx::Value& value, const std::string& path, OrderUser& user) {
  jsonx::ObjectReader r(value, path);
  r.Int("id", user.ID);
  r.Text("display_name", user.DisplayName);
  r.Text("first_name", user.FirstName);
  r.Text("last_name", user.LastName);
  return r.Outcome();
}

// Reads the shorter form of an order used in lists. The tax and fee members are needed here too,
// because Payable works them out from the summary alone.
Status ReadSummary(const jsonx::Value& value, const std::string& path, OrderSummary& summary) {
  jsonx::ObjectReader r(value, path);
  connect::ReadFlexMember(r, "id", summary.ID);
  connect::ReadFlexMember(r, "order_number", summary.OrderNumber);
  r.Optional("customer", summary.Customer, ReadCustomer);
  connect::Decimal(r, "total_price", summary.TotalPrice);
  r.Text("status", summary.Status);
  r.Optional("created_by", summary.CreatedBy, ReadUser);
  r.Text("created_at", summary.CreatedAt);
  r.Text("notes", summary.Notes);
  connect::Decimal(r, "tax_total", summary.TaxTotal);
  connect::Decimal(r, "tax_inclusive_total", summary.TaxInclusiveTotal);
  connect::Decimal(r, "customer_total_fees", summary.CustomerTotalFees);
  return r.Outcome();
}

Status ReadProduct(const jsonx::Value& value, const std::string& path, OrderItemProduct& product) {
  jsonx::ObjectReader r(value, path);
  connect::ReadFlexMember(r, "id", product.ID);
  r.Text("name", product.Name);
  return r.Outcome();
}

Status ReadOption(const jsonx::Value& value, const std::string& path, OrderItemOption& option) {
  jsonx::ObjectReader r(value, path);
  connect::Decimal(r, "price_snapshot", option.PriceSnapshot);
  r.Text("name_snapshot", option.NameSnapshot);
  r.Text("group_name_snapshot", option.GroupNameSnapshot);
  // The option's quantity is trimmed and parsed into a decimal at once, whereas an item's quantity
  // is kept in the form it arrived in.
  r.Scalar("quantity", option.Quantity, [](std::string_view text) { return Decimal::Parse(TrimSpace(text)); });
  return r.Outcome();
}

// Records which form the quantity had and leaves the conversion to QtyDecimal. A number keeps its
// literal text, so 1.50 is stored as "1.50". An unexpected kind becomes kOther and not an error,
// so one odd quantity does not make the whole order unreadable.
OrderQuantity ReadQuantity(const jsonx::Value* value) {
  if (value == nullptr) return {};
  switch (value->GetKind()) {
    case jsonx::Kind::kNumber:
      return {OrderQuantity::Form::kNumber, std::string(value->Raw())};
    case jsonx::Kind::kString:
      return {OrderQuantity::Form::kText, std::string(value->AsText().value_or(""))};
    default:
      return {OrderQuantity::Form::kOther, {}};
  }
}

// The quantity is set from ReadQuantity, outside the reader's own checks; the other members can
// still fail the item through Outcome.
Status ReadItem(const jsonx::Value& value, const std::string& path, OrderItem& item) {
  jsonx::ObjectReader r(value, path);
  connect::ReadFlexMember(r, "id", item.ID);
  r.Optional("product", item.Product, ReadProduct);
  r.Text("product_type", item.ProductType);
  item.Quantity = ReadQuantity(r.Member("quantity"));
  connect::Decimal(r, "item_price", item.ItemPrice);
  connect::Decimal(r, "subtotal", item.Subtotal);
  r.List("options", item.Options, ReadOption);
  return r.Outcome();
}

Status ReadCart(const jsonx::Value& value, const std::string& path, OrderCart& cart) {
  jsonx::ObjectReader r(value, path);
  connect::ReadFlexMember(r, "id", cart.ID);
  r.List("items", cart.Items, ReadItem);
  return r.Outcome();
}

// An order payment may come without a method, in which case OrderPayment::MethodName answers
// "Unknown".
Status ReadPaymentMethod(const jsonx::Value& value, const std::string& path, OrderPaymentMethod& method) {
  jsonx::ObjectReader r(value, path);
  connect::ReadFlexMember(r, "id", method.ID);
  r.Text("name", method.Name);
  return r.Outcome();
}

Status ReadPayment(const jsonx::Value& value, const std::string& path, OrderPayment& payment) {
  jsonx::ObjectReader r(value, path);
  connect::ReadFlexMember(r, "id", payment.ID);
  r.Optional("payment_method", payment.PaymentMethod, ReadPaymentMethod);
  connect::Decimal(r, "amount", payment.Amount);
  r.Text("status", payment.Status);
  return r.Outcome();
}

}  // namespace

// Prefers the station's own reference and falls back to the backend's id. It returns a reference
// into `order`, so the order must outlive the result; passing a temporary would leave it dangling.
const std::string& SaleKey(const OrderResult& order) {
  return order.StationReference.empty() ? order.ID : order.StationReference;
}

// Fills a record the caller already owns. StationReference does not come from the reply and is
// left as it was, so SaleKey falls back to the id unless the caller sets it.
Status ReadOrderResult(const jsonx::Value& value, OrderResult& result) {
  jsonx::ObjectReader r(value);
  r.Text("total_price_currency", result.Currency);
  connect::Decimal(r, "tax_total", result.TaxTotal);
  connect::Decimal(r, "tax_inclusive_total", result.TaxInclusiveTotal);
  connect::Decimal(r, "customer_total_fees", result.CustomerTotalFees);
  connect::Decimal(r, "fulfillment_cost", result.FulfillmentCost);
  r.List("tax_lines", result.TaxLines, ReadTaxLine);
  connect::ReadFlexMember(r, "id", result.ID);
  connect::ReadFlexMember(r, "order_number", result.OrderNumber);
  connect::Decimal(r, "total_price", result.TotalPrice);
  r.Text("status", result.Status);
  r.Text("created_at", result.CreatedAt);
  r.Bool("stock_conflict_pending", result.StockConflictPending);
  // The conflict items are kept as JSON text, one string for each object in the list.
  r.List("stock_conflict_items", result.StockConflictItems, ReadRawObject);
  r.Optional("incentive", result.Incentive, ReadIncentive);
  return r.Outcome();
}

// Reads one order in full, including its cart and payments. Cart, customer and creator are
// optional, and the methods above that use them test for their absence first.
Status ReadOrderDetail(const jsonx::Value& value, OrderDetail& detail) {
  jsonx::ObjectReader r(value);
  connect::Decimal(r, "tax_total", detail.TaxTotal);
  connect::Decimal(r, "tax_inclusive_total", detail.TaxInclusiveTotal);
  connect::Decimal(r, "customer_total_fees", detail.CustomerTotalFees);
  connect::Decimal(r, "fulfillment_cost", detail.FulfillmentCost);
  r.Text("service_mode", detail.ServiceMode);
  r.List("tax_lines", detail.TaxLines, ReadTaxLine);
  connect::ReadFlexMember(r, "id", detail.ID);
  connect::ReadFlexMember(r, "order_number", detail.OrderNumber);
  r.Optional("cart", detail.Cart, ReadCart);
  r.List("payments", detail.Payments, ReadPayment);
  r.Optional("customer", detail.Customer, ReadCustomer);
  connect::Decimal(r, "total_price", detail.TotalPrice);
  connect::Decimal(r, "discount_amount", detail.DiscountAmount);
  r.Text("status", detail.Status);
  r.Optional("created_by", detail.CreatedBy, ReadUser);
  r.Text("created_at", detail.CreatedAt);
  r.Text("notes", detail.Notes);
  r.Text("source_system", detail.SourceSystem);
  // Goes through OptionalText, as client_request_id does, so that an order without the member can
  // be told from one where it is empty.
  OptionalText(r, "placed_via", detail.PlacedVia);
  r.Text("total_price_currency", detail.TotalPriceCurrency);
  OptionalText(r, "client_request_id", detail.ClientRequestID);
  return r.Outcome();
}

// Reads one page of orders. The count is the backend's own figure and is not compared with the
// number of records read, so neither should be used in place of the other.
Status ReadOrderList(const jsonx::Value& value, std::vector<OrderSummary>& results, std::int64_t& count,
                     const jsonx::RecordListLog& log) {
  jsonx::ObjectReader r(value);
  jsonx::ReadRecordsMember(r, "results", results, log, ReadSummary);
  r.Int("count", count);
  return r.Outcome();
}

}  // namespace qb::checkout
