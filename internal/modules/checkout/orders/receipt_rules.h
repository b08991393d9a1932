#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/decimal/decimal.h"
#include "internal/modules/checkout/orders/order_records.h"
#include "internal/modules/connect/endpoints/receipt_profile.h"
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/storetime/storetime.h"

// The rules every receipt-printer document of a sale shares: customer
// receipts, reprints and station tickets. Amounts this till computes are
// written as plain decimal text (12.50 as 12.5); amounts from the backend are
// copied as received.
namespace qb::checkout {

// The banner of an order status: "PAYMENT OUTSTANDING" for pending, and so
// on; empty for a status that needs none.
std::string receiptStatus(std::string_view status);

// An RFC 3339 time as the store's clock shows it, "2026-03-01 14:05 WAT";
// empty text means `now`; a text that does not read is returned as it is.
std::string receiptSaleTime(std::string_view text, const storetime::StoreClock& store_clock,
                            std::chrono::system_clock::time_point now);
// "Unavailable" for a blank text, else receiptSaleTime.
std::string receiptHistoricalTime(std::string_view text, const storetime::StoreClock& store_clock,
                                  std::chrono::system_clock::time_point now);

// What the customer pays: the total plus the exclusive tax (tax total less
// the inclusive part) plus the fees; empty texts are skipped, and the total is
// returned as given when any text is not a decimal number.
std::string receiptPayable(std::string_view total, std::string_view tax_total, std::string_view inclusive_tax,
                           std::string_view fees);

// The backend's tax lines merged by label and inclusiveness, in first-seen
// order; lines whose amount is not a decimal number are left out.
std::vector<print::ReceiptTaxLine> receiptTaxLines(const std::vector<OrderTaxLine>& lines);
// Adds an amount to the line of the same label and inclusiveness, or appends
// a new line.
void mergeReceiptTaxLine(std::vector<print::ReceiptTaxLine>& lines, std::string_view label,
                         const decimal::Decimal& amount, bool included);

// "Extras: 2× Cheese": the name ("Unnamed option" when blank), the quantity
// when it is above zero and not 1, the group when it is not blank.
std::string receiptOptionLabel(std::string_view name, std::string_view group, const decimal::Decimal& quantity);

// The unit price of an order item: its subtotal over its quantity to 16
// places, or its item price as received when that cannot be worked out.
std::string detailReceiptUnitPrice(const OrderItem& item);
// An order item as a receipt line: name, quantity, unit price, subtotal as
// received and its options with their prices (empty when a price does not
// read).
print::ReceiptLineItem detailReceiptLine(const OrderItem& item);

// The store's receipt identity and preferences, when the profile is for the
// document's store.
void applyReceiptProfile(print::ReceiptPayload& document, const std::optional<connect::ReceiptProfile>& profile);

// "Ada L.": the first name, then the last name's first character and "."
// when there is a last name.
std::string receiptCashierName(const std::string& first_name, const std::string& last_name);

// The brand word of a store: "Vokari" for a store of the partner
// organisation (an empty partner ID matches no store), else "Quarn".
std::string receiptBrand(std::string_view organization_id, std::string_view partner_organization_id);

// The IDs joined by "," for a log record.
std::string joinIDs(const std::vector<std::string>& ids);

}  // namespace qb::checkout
