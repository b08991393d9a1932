/*
 * Turns order, tax and store profile data into the texts a printed receipt shows. Most functions
 * work alone, and input they cannot parse gives a fallback text or is skipped instead of raising
 * an error. detailReceiptLine builds one item line with the help of detailReceiptUnitPrice and
 * receiptOptionLabel, and receiptTaxLines folds tax rows together through mergeReceiptTaxLine.
 * applyReceiptProfile differs from these: it edits a document in place, overwriting some fields
 * and blanking others.
 */
#include "internal/modules/checkout/orders/receipt_rules.h"

#include "internal/base/text.h"
#include "internal/modules/checkout/cart/cart_item.h"
#include "internal/timetext/timetext.h"
#include "internal/utf8/utf8.h"

namespace qb::checkout {

using decimal::Decimal;

// Lowercasing first makes "VOIDED" and "voided" the same. A status not listed here, such as
// "paid", gives an empty text.
std::string receiptStatus(std::string_view status) {
  const std::string lower = AsciiLower(status);
  if (lower == "draft") return "DRAFT — not proof of payment";
  if (lower == "voided" || lower == "canceled" || lower == "cancelled") return "CANCELLED — original sale";
  if (lower == "pending" || lower == "awaiting_payment") return "PAYMENT OUTSTANDING";
  if (lower == "refunded") return "REFUNDED — original sale";
  if (lower == "offline_pending") return "OFFLINE SALE — pending sync";
  return "";
}

std::string receiptSaleTime(std::string_view text, const storetime::StoreClock& store_clock,
                            std::chrono::system_clock::time_point now) {
  // An empty text means the current time. A text that does not parse is returned unchanged, so the
  // receipt shows what was stored instead of a wrong time.
  std::chrono::system_clock::time_point instant = now;
  if (!text.empty()) {
    auto parsed = timetext::ParseRFC3339(text);
    if (!parsed) return std::string(text);
    instant = *parsed;
  }
  return store_clock.In(instant).Format("%Y-%m-%d %H:%M %Z");
}

std::string receiptHistoricalTime(std::string_view text, const storetime::StoreClock& store_clock,
                                  std::chrono::system_clock::time_point now) {
  // This check has to come first: receiptSaleTime reads an empty text as now, which would put the
  // printing time on an old order.
  if (TrimSpace(text).empty()) return "Unavailable";
  return receiptSaleTime(text, store_clock, now);
}

std::string receiptPayable(std::string_view total, std::string_view tax_total, std::string_view inclusive_tax,
                           std::string_view fees) {
  auto payable = Decimal::Parse(total);
  if (!payable) return std::string(total);
  // Tax and fees are added and inclusive tax is taken off: total 100, tax 15, inclusive 5 and fees
  // 2 give 112. An empty part counts as nothing, but a single unreadable part returns the total
  // text as given, so a half-finished sum never gets out.
  const std::pair<std::string_view, int> parts[] = {{tax_total, 1}, {inclusive_tax, -1}, {fees, 1}};
  for (const auto& [text, sign] : parts) {
    if (text.empty()) continue;
    auto amount = Decimal::Parse(text);
    if (!amount) return std::string(total);
    *payable += sign > 0 ? *amount : -*amount;
  }
  return payable->String();
}

void mergeReceiptTaxLine(std::vector<print::ReceiptTaxLine>& lines, std::string_view label, const Decimal& amount,
                         bool included) {
  for (print::ReceiptTaxLine& line : lines) {
    // Label and inclusion together form the key. Two added "VAT" amounts of 1.50 and 2.25 become
    // one line of 3.75, while an included "VAT" keeps its own line. Lines stay in the order in
    // which their keys first appear.
    if (line.Label != label || line.Included != included) continue;
    // Amounts in the list were written from decimals, so they read back.
    line.Amount = (Decimal::Parse(line.Amount).value_or(Decimal()) + amount).String();
    return;
  }
  lines.push_back({std::string(label), amount.String(), included});
}

std::vector<print::ReceiptTaxLine> receiptTaxLines(const std::vector<OrderTaxLine>& lines) {
  std::vector<print::ReceiptTaxLine> merged;
  for (const OrderTaxLine& line : lines) {
    auto amount = Decimal::Parse(line.TaxAmount);
    // A row whose amount does not parse is left out and adds no line.
    if (amount) mergeReceiptTaxLine(merged, line.Label, *amount, line.IsInclusive);
  }
  return merged;
}

std::string receiptOptionLabel(std::string_view name, std::string_view group, const Decimal& quantity) {
  std::string label(TrimSpace(name));
  if (label.empty()) label = "Unnamed option";
  // The count goes on before the group, so name "Oat", group "Milk" and quantity 2 give "Milk: 2×
  // Oat". A quantity of one, zero or less shows no count.
  if (quantity > Decimal() && quantity != Decimal(1)) label = FormatQuantity(quantity) + "× " + label;
  const std::string_view trimmed_group = TrimSpace(group);
  if (!trimmed_group.empty()) label = std::string(trimmed_group) + ": " + label;
  return label;
}

std::string detailReceiptUnitPrice(const OrderItem& item) {
  const Decimal quantity = item.QtyDecimal();
  auto subtotal = Decimal::Parse(item.Subtotal);
  // The unit price is worked out from the subtotal, so 10 for a quantity of 4 prints 2.5 even if
  // ItemPrice differs. The quantity check keeps zero from reaching the division; ItemPrice is used
  // whenever no quotient can be had.
  if (!subtotal || quantity <= Decimal()) return item.ItemPrice;
  auto unit = subtotal->Divide(quantity, 16);
  return unit ? unit->String() : item.ItemPrice;
}

print::ReceiptLineItem detailReceiptLine(const OrderItem& item) {
  print::ReceiptLineItem line;
  line.Name = item.ProductName();
  line.Quantity = item.QtyDisplay();
  line.UnitPrice = detailReceiptUnitPrice(item);
  line.Total = item.Subtotal;
  for (const OrderItemOption& option : item.Options) {
    auto price = Decimal::Parse(option.PriceSnapshot);
    // Each option adds one entry to both lists, so the same index means the same option. An
    // unreadable price adds an empty text to keep them aligned.
    line.OptionPrices.push_back(price ? (*price * option.Quantity).String() : "");
    line.Options.push_back(receiptOptionLabel(option.NameSnapshot, option.GroupNameSnapshot, option.Quantity));
  }
  return line;
}

void applyReceiptProfile(print::ReceiptPayload& document, const std::optional<connect::ReceiptProfile>& profile) {
  // A profile for another store must not brand this receipt, so the document is then left as it
  // was.
  if (!profile || profile->StoreID != document.StoreID) return;
  const connect::ReceiptPreferences& settings = profile->Settings;
  document.StoreName = profile->StoreName;
  document.StoreAddress = profile->StoreAddress;
  document.StorePhone = profile->StorePhone;
  document.HeaderText = settings.Header;
  document.FooterText = settings.Footer;
  if (settings.ShowLogo) document.LogoImageBase64 = profile->LogoImageBase64;
  // Must follow the assignments above, which would otherwise put the ordinary store name and logo
  // back.
  if (const std::string discreet = connect::DiscreetName(profile); !discreet.empty()) {
    document.StoreName = discreet;
    document.LogoImageBase64.clear();
    document.LogoURL.clear();
  }
  if (!settings.ShowCustomer) document.CustomerName.clear();
  if (!settings.ShowCashier) document.CashierName.clear();
  if (settings.ShowBarcode) {
    // The profile chooses only the barcode type; the data has to be in the document already.
    document.BarcodeType = settings.BarcodeType;
  } else {
    document.BarcodeData.clear();
  }
}

std::string receiptCashierName(const std::string& first_name, const std::string& last_name) {
  if (last_name.empty()) return first_name;
  // Cuts by the width of the first UTF-8 character, not by one byte, so "Ana" and "Élan" give "Ana
  // É." with the letter whole. The early return above means there is a character to decode.
  return first_name + " " + last_name.substr(0, utf8::DecodeRune(last_name, 0).width) + ".";
}

std::string receiptBrand(std::string_view organization_id, std::string_view partner_organization_id) {
  // The empty check stops two empty ids from counting as a match.
  return !partner_organization_id.empty() && organization_id == partner_organization_id ? "Vokari" : "Quarn";
}

std::string joinIDs(const std::vector<std::string>& ids) {
  std::string joined;
  // The comma goes in only once something has been written, so "7" and "9" give "7,9" and an empty
  // list gives an empty text.
  for (const std::string& id : ids) joined += (joined.empty() ? "" : ",") + id;
  return joined;
}

}  // namespace qb::checkout
