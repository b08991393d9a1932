#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/decimal/decimal.h"

namespace qb::jsonx {
struct RecordListLog;
class Value;
}

// How the backend describes orders: the reply to a placement, the order list
// and one order in full. Amounts are kept as the decimal text received.
namespace qb::checkout {

struct OrderTaxLine {
  std::string Label;      // "label"
  std::string TaxAmount;  // "tax_amount"
  bool IsInclusive = false;  // "is_inclusive"
};

// A promotion to print on the receipt.
struct IncentiveLine {
  std::string OfferID;
  std::string Kind;
  std::int64_t ValueMinor = 0;  // minor units of Currency
  std::string Currency;
  std::string Headline;
  std::string Body;
  std::string ReceiptLine;
  std::string ClaimURL;
  std::string ExpiresAt;
};

// The reply to place-order and save-order, and what an offline capture gives.
struct OrderResult {
  std::string Currency;  // "total_price_currency"
  std::string TaxTotal;
  std::string TaxInclusiveTotal;
  std::string CustomerTotalFees;
  std::string FulfillmentCost;
  std::vector<OrderTaxLine> TaxLines;
  std::string ID;           // the local reference for a capture
  std::string OrderNumber;  // the local reference for a capture
  std::string TotalPrice;
  std::string Status;  // "offline_pending" for a capture
  std::string CreatedAt;
  bool StockConflictPending = false;
  std::vector<std::string> StockConflictItems;  // each item's JSON text
  std::optional<IncentiveLine> Incentive;
  bool Offline = false;          // only set by a capture
  std::string StationReference;  // a capture's "client:" and idempotency key
};

// What a sale is kept, printed and reprinted under: a capture's station
// reference (its local reference is only shown, and repeats), else its ID.
const std::string& SaleKey(const OrderResult& order);

struct OrderCustomer {
  std::int64_t ID = 0;
  std::string Name;
  std::string DisplayName;
  std::string PhoneNumber;
};

struct OrderUser {
  std::int64_t ID = 0;
  std::string DisplayName;
  std::string FirstName;
  std::string LastName;
};

// One row of the order list. The tax and fee texts are read when the row
// carries them, as an order in full does.
struct OrderSummary {
  std::string ID;
  std::string OrderNumber;
  std::optional<OrderCustomer> Customer;
  std::string TotalPrice;
  std::string Status;
  std::optional<OrderUser> CreatedBy;
  std::string CreatedAt;
  std::string Notes;
  std::string TaxTotal;
  std::string TaxInclusiveTotal;
  std::string CustomerTotalFees;

  // The customer's name, "Walk-in" without a customer or name.
  std::string CustomerName() const;
  // The creator's display name, or "".
  std::string CashierName() const;
  // What the customer owes, as OrderDetail::Payable: the figure the order's
  // detail and receipt show.
  std::string Payable() const;
};

// A quantity the backend sends as a JSON number or as a string.
struct OrderQuantity {
  enum class Form { kAbsent, kNumber, kText, kOther };
  Form Kind = Form::kAbsent;
  std::string Text;  // the number's literal text or the string
};

struct OrderItemProduct {
  std::string ID;
  std::string Name;
};

struct OrderItemOption {
  std::string PriceSnapshot;
  std::string NameSnapshot;
  std::string GroupNameSnapshot;
  decimal::Decimal Quantity;
};

struct OrderItem {
  std::string ID;
  std::optional<OrderItemProduct> Product;
  std::string ProductType;
  OrderQuantity Quantity;
  std::string ItemPrice;
  std::string Subtotal;
  std::vector<OrderItemOption> Options;

  // The product's name, "Unknown" without a product.
  std::string ProductName() const;
  // A number as the shortest decimal that reads back as the same double, a
  // string trimmed and parsed; zero when absent or unreadable.
  decimal::Decimal QtyDecimal() const;
  // The integer part of QtyDecimal.
  std::int64_t Qty() const;
  // QtyDecimal as staff see it (FormatQuantity).
  std::string QtyDisplay() const;
};

struct OrderCart {
  std::string ID;
  std::vector<OrderItem> Items;
};

struct OrderPaymentMethod {
  std::string ID;
  std::string Name;
};

struct OrderPayment {
  std::string ID;
  std::optional<OrderPaymentMethod> PaymentMethod;
  std::string Amount;
  std::string Status;

  // The method's name, "Unknown" without one.
  std::string MethodName() const;
};

// One order in full.
struct OrderDetail {
  std::string TaxTotal;
  std::string TaxInclusiveTotal;
  std::string CustomerTotalFees;
  std::string FulfillmentCost;
  std::string ServiceMode;
  std::vector<OrderTaxLine> TaxLines;
  std::string ID;
  std::string OrderNumber;
  std::optional<OrderCart> Cart;
  std::vector<OrderPayment> Payments;
  std::optional<OrderCustomer> Customer;
  std::string TotalPrice;
  std::string DiscountAmount;
  std::string Status;
  std::optional<OrderUser> CreatedBy;
  std::string CreatedAt;
  std::string Notes;
  std::string SourceSystem;
  std::optional<std::string> PlacedVia;
  std::string TotalPriceCurrency;
  std::optional<std::string> ClientRequestID;

  // Placed through another system than this one's own.
  bool IsMarketplace() const;
  // The cart's items; none without a cart.
  std::vector<OrderItem> Items() const;
  // The customer's display name, else name, else "".
  std::string CustomerDisplayName() const;
  // created_by's display name, else "".
  std::string CashierDisplayName() const;
  // The items' subtotals summed, shortest text ("0" for no items); "" without
  // a cart or when a subtotal is not a decimal number.
  std::string Subtotal() const;
  // What the customer owes for the order: its total with the tax on top of
  // the prices and the fees (receiptPayable); the total's own text when
  // that adds nothing.
  std::string Payable() const;
};

// Readers of the backend's replies (ObjectReader rules: unknown keys ignored,
// null leaves a field as it is); an order of a list that cannot be read is
// left out and logged.
[[nodiscard]] Status ReadOrderResult(const jsonx::Value& value, OrderResult& result);
[[nodiscard]] Status ReadOrderDetail(const jsonx::Value& value, OrderDetail& detail);
[[nodiscard]] Status ReadOrderList(const jsonx::Value& value, std::vector<OrderSummary>& results,
                                   std::int64_t& count, const jsonx::RecordListLog& log);

}  // namespace qb::checkout
