/*
 * Builds a void target from a placed order, an offline capture or an open tab, bringing the three
 * sources to the same text fields. Ids are normalised first, so that payment methods can be looked
 * up by id and then classified by code or name. The offline path works from the stored request
 * body, so it must look up product names and compute line totals and the paid total itself. The
 * tab path carries no payments, since nothing has been paid yet. Fields a source cannot supply
 * stay at their defaults.
 */
#include "internal/modules/checkout/voids/records/void_targets.h"

#include <vector>

#include "internal/base/text.h"
#include "internal/decimal/decimal.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/modules/checkout/orders/order_time.h"
#include "internal/modules/checkout/orders/receipt_rules.h"
#include "internal/modules/checkout/voids/records/void_station_sent.h"

namespace qb::checkout {
namespace {

// An id as the backend's number or text: a whole number in plain decimal
// form, a text without a trailing ".0".
std::string idText(std::string_view id) {
  // Turns "88.0" into "88", so an id sent as a fraction still equals the whole number it stands
  // for.
  if (id.ends_with(".0")) id.remove_suffix(2);
  // An "e" alone does not prove an exponent: a text id that contains one but is no whole number
  // falls through and is kept as it is.
  if (id.find_first_of("eE") != std::string_view::npos) {
    if (auto number = decimal::Decimal::Parse(id); number && number->IsInteger()) return number->String();
  }
  return std::string(id);
}

// The print ledger keeps a sale's station rows under this prefixed form, so the prefix must stay
// the same on both sides or the rows are not found.
std::string stationRef(std::string_view reference) { return "client:" + std::string(reference); }

// What a captured sale's place-order body says about the target.
struct OfflineBody {
  struct Item {
    std::string ProductID, Quantity, ItemPrice;
  };
  struct Method {
    std::int64_t PaymentMethodID = 0;
    std::string Amount;
  };
  std::vector<Item> Items;
  std::vector<Method> Methods;
  std::string IdempotencyKey;
  std::string ActingCashierEmail;
};

Status readOfflineItem(const jsonx::Value& value, const std::string& path, OfflineBody::Item& item) {
  jsonx::ObjectReader r(value, path);
  r.Text("product_id", item.ProductID);
  r.Text("quantity", item.Quantity);
  r.Text("item_price", item.ItemPrice);
  return r.Outcome();
}

Status readOfflineMethod(const jsonx::Value& value, const std::string& path, OfflineBody::Method& method) {
  jsonx::ObjectReader r(value, path);
  r.Int("payment_method_id", method.PaymentMethodID);
  r.Text("amount", method.Amount);
  return r.Outcome();
}

// Reads as much as reads; a damaged body leaves the rest empty.
OfflineBody readOfflineBody(std::string_view payload) {
  OfflineBody body;
  auto document = jsonx::Parse(payload);
  if (!document) return body;
  // The outcomes of the readers in this function are not asked for: a field that fails to read
  // must not cost the caller the fields that did.
  jsonx::ObjectReader r(document->Root());
  r.List("cart_items", body.Items, readOfflineItem);
  if (const jsonx::Value* payment = r.Member("payment")) {
    jsonx::ObjectReader p(*payment, r.Path("payment"));
    p.List("payment_methods", body.Methods, readOfflineMethod);
  }
  r.Text("idempotency_key", body.IdempotencyKey);
  r.Text("acting_cashier_email", body.ActingCashierEmail);
  return body;
}

}  // namespace

std::string methodCode(std::span<const PaymentMethod> methods, std::string_view id) {
  for (const PaymentMethod& method : methods) {
    // Ids are compared as text, so the caller must pass plain decimal form: "2" matches method 2
    // while "2.0" does not. No match gives an empty code, which makes ClassifyPaymentMethod fall
    // back to the name.
    if (std::to_string(method.ID) == id) return method.Type.Code;
  }
  return "";
}

VoidTarget VoidTargetFromDetail(const OrderDetail& detail, std::span<const PaymentMethod> methods,
                                std::string_view store_currency) {
  VoidTarget target;
  target.OrderID = detail.ID;
  target.OrderNumber = detail.OrderNumber;
  target.Status = detail.Status;
  // What the receipt showed as paid, so the slip's total matches its return lines.
  target.Total = detail.Payable();
  target.CreatedAt = parseOrderTime(detail.CreatedAt);
  // A blank order currency, spaces included, gives way to the store's; if both are blank the
  // target's currency stays empty.
  if (!TrimSpace(detail.TotalPriceCurrency).empty()) {
    target.Currency = detail.TotalPriceCurrency;
  } else if (!TrimSpace(store_currency).empty()) {
    target.Currency = std::string(store_currency);
  }
  target.Marketplace = detail.IsMarketplace();
  // Left empty without a request id, so that no bare "client:" stands for an unknown reference.
  if (detail.ClientRequestID && !detail.ClientRequestID->empty()) target.StationRef = stationRef(*detail.ClientRequestID);
  // An id of 0 counts as no creator.
  if (detail.CreatedBy && detail.CreatedBy->ID != 0) target.CreatedByID = std::to_string(detail.CreatedBy->ID);
  for (const OrderItem& item : detail.Items()) {
    VoidItem line;
    line.Name = item.ProductName();
    line.Quantity = item.QtyDisplay();
    line.UnitPrice = item.ItemPrice;
    line.Total = item.Subtotal;
    if (item.Product) line.ProductID = idText(item.Product->ID);
    target.Items.push_back(std::move(line));
  }
  for (const OrderPayment& payment : detail.Payments) {
    VoidPayment paid;
    paid.ID = idText(payment.ID);
    // The method id goes through idText first, so a backend id of 2.0 finds method 2 and its code.
    std::string code = payment.PaymentMethod ? methodCode(methods, idText(payment.PaymentMethod->ID)) : "";
    paid.Name = payment.MethodName();
    paid.Method = ClassifyPaymentMethod(code, paid.Name);
    paid.Amount = payment.Amount;
    // The backend's letter case is ignored, so "PAID" counts as paid; a status such as "pending"
    // does not.
    paid.Paid = AsciiLower(payment.Status) == "paid";
    target.Payments.push_back(std::move(paid));
  }
  return target;
}

VoidTarget voidTargetFromOffline(const Context& ctx, store::Store* db, const offline_orders::OfflineOrder& order,
                                 std::span<const PaymentMethod> methods, std::string_view store_currency) {
  OfflineBody body = readOfflineBody(order.Payload);
  // The key kept on the order row goes first, and the one inside the body is used when the row's
  // is blank.
  std::string key = !TrimSpace(order.IdempotencyKey).empty() ? order.IdempotencyKey
                    : !TrimSpace(body.IdempotencyKey).empty() ? body.IdempotencyKey
                                                              : "";
  VoidTarget target;
  target.OrderNumber = order.LocalRef;
  target.OfflineKey = key;
  target.StationRef = stationRef(key);
  target.CreatedByEmail = body.ActingCashierEmail;
  target.CreatedAt = order.CreatedAt;
  target.Currency = std::string(store_currency);
  // The backend id is taken once the sale is synced and has one. The order number is replaced
  // separately, so a sync that returned no number keeps the local reference.
  if (order.Status == offline_orders::Status::kSynced && order.SyncedOrderID && !order.SyncedOrderID->empty()) {
    target.OrderID = *order.SyncedOrderID;
    if (order.SyncedOrderNumber && !order.SyncedOrderNumber->empty()) target.OrderNumber = *order.SyncedOrderNumber;
  }

  // The ids are gathered first so that one catalogue query serves all lines.
  std::vector<std::string> ids;
  for (const OfflineBody::Item& item : body.Items) ids.push_back(item.ProductID);
  std::map<std::string, std::string> names = productNames(ctx, db, ids);
  for (const OfflineBody::Item& item : body.Items) {
    VoidItem line;
    auto name = names.find(item.ProductID);
    // A product missing from the catalogue and one with an empty name both show as "Item".
    line.Name = name != names.end() && !name->second.empty() ? name->second : "Item";
    // A blank quantity counts as one, and the line total below uses it.
    line.Quantity = TrimSpace(item.Quantity).empty() ? "1" : item.Quantity;
    line.UnitPrice = item.ItemPrice;
    line.ProductID = item.ProductID;
    auto price = decimal::Decimal::Parse(line.UnitPrice);
    auto quantity = decimal::Decimal::Parse(line.Quantity);
    // 2 at 2.50 gives "5.00". If either text is no decimal the line keeps an empty total and is
    // still listed.
    if (price && quantity) line.Total = (*price * *quantity).StringFixed(2);
    target.Items.push_back(std::move(line));
  }

  decimal::Decimal total;
  for (std::size_t k = 0; k < body.Methods.size(); ++k) {
    const OfflineBody::Method& entry = body.Methods[k];
    // Stays empty when the method id is unknown; with no code either, the payment becomes class
    // other under the name "Payment".
    std::string name;
    for (const PaymentMethod& method : methods) {
      if (method.ID == entry.PaymentMethodID) name = method.Name;
    }
    VoidPayment paid;
    // The body gives payments no id, so the position supplies one: "local-0", "local-1".
    paid.ID = "local-" + std::to_string(k);
    paid.Method = ClassifyPaymentMethod(methodCode(methods, std::to_string(entry.PaymentMethodID)), name);
    paid.Name = TrimSpace(name).empty() ? "Payment" : name;
    paid.Amount = entry.Amount;
    // The body's entries carry no status; they are taken as money already received.
    paid.Paid = true;
    if (auto amount = decimal::Decimal::Parse(entry.Amount)) total += *amount;
    target.Payments.push_back(std::move(paid));
  }
  // Rounded once, after summing: 5 and 6.005 make 11.005, shown as "11.01". Without payments the
  // total is "0.00".
  target.Total = total.StringFixed(2);
  return target;
}

// Status, CreatedAt, OrderID and Payments are left at their defaults. The total comes from
// `payable`, not from the lines, which know nothing of a coupon or of charges added on top.
VoidTarget tabTargetFrom(const DraftTab& tab, const decimal::Decimal& payable, std::string_view currency,
                         const std::optional<std::map<std::string, std::string>>& stations) {
  VoidTarget target;
  target.OrderNumber = tab.Label;
  target.StationRef = stationRef(tab.Snapshot.StationReference);
  target.Total = payable.StringFixed(2);
  target.Currency = std::string(currency);
  for (const CartItem& item : tab.Snapshot.Items) {
    VoidItem line;
    line.Name = item.Name;
    line.Quantity = item.Quantity.String();
    line.UnitPrice = item.UnitPrice.StringFixed(2);
    // The line total already has the line's discount taken off, so it may differ from price times
    // quantity: 2 at 2.50 less 1 gives "4.00" beside a unit price of "2.50".
    line.Total = item.LineTotal().StringFixed(2);
    line.ProductID = item.ProductID;
    if (stations) {
      // An unread catalogue and a product without a station both leave StationID empty.
      if (auto station = stations->find(item.ProductID); station != stations->end()) line.StationID = station->second;
    }
    target.Items.push_back(std::move(line));
  }
  return target;
}

}  // namespace qb::checkout
