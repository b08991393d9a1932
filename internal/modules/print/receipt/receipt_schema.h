/*
 * Ties each record of a receipt document to its ordered list of JSON keys, giving the member
 * behind each key and whether an empty value is left out. A specialization has one static Visit
 * that hands the visitor a reference to each listed member in turn, so a writer and a reader walk
 * the same list. Nothing here holds state or skips a field: the visitor gets the Omit mark and
 * acts on it. Nested records are passed as plain fields, so descending into their own Schema is
 * the visitor's part.
 */
#pragma once

#include <string_view>

#include "internal/modules/print/receipt/receipt_payload.h"

// The JSON keys of the document's records, in the order they are written, and
// which of them are left out when empty. Reading and writing both go by these
// tables, so the two can never disagree.
namespace qb::print::receipt_detail {

// Only a mark on the key: Visit passes a kWhenEmpty field on even when it is empty, and the
// visitor decides what counts as empty.
enum class Omit { kNever, kWhenEmpty };
constexpr Omit kKeep = Omit::kNever;
constexpr Omit kOmitEmpty = Omit::kWhenEmpty;

// Schema<R>::Visit(record, visit) calls visit(key, field, omit) for every field
// of R in key order; record may be const.
template <typename R>
struct Schema;

template <>
struct Schema<ReceiptLineItem> {
  // R is deduced from the argument, so a const record hands out const references and a mutable one
  // hands out references that can be assigned.
  template <typename R, typename V>
  static void Visit(R& r, V&& v) {
    v("evidence_key", r.EvidenceKey, kOmitEmpty);
    v("name", r.Name, kKeep);
    // Text, not a number. Validate refuses an empty one and exactly "0"; StationEvidence strips
    // commas from its copy, so "1,000" becomes "1000".
    v("quantity", r.Quantity, kKeep);
    v("unit_price", r.UnitPrice, kKeep);
    v("total", r.Total, kKeep);
    v("options", r.Options, kOmitEmpty);
    v("option_prices", r.OptionPrices, kOmitEmpty);
    v("discount_amount", r.DiscountAmount, kOmitEmpty);
    v("unit", r.Unit, kOmitEmpty);
  }
};

template <>
struct Schema<ReceiptPayment> {
  template <typename R, typename V>
  static void Visit(R& r, V&& v) {
    v("method", r.Method, kKeep);
    // SumToCents parses this as a decimal; a single unreadable amount leaves the snapshot's whole
    // paid sum empty.
    v("amount", r.Amount, kKeep);
  }
};

template <>
struct Schema<ReceiptTaxLine> {
  template <typename R, typename V>
  static void Visit(R& r, V&& v) {
    v("label", r.Label, kKeep);
    v("amount", r.Amount, kKeep);
    v("included", r.Included, kKeep);
  }
};

template <>
struct Schema<ReceiptDigitalArtifact> {
  template <typename R, typename V>
  static void Visit(R& r, V&& v) {
    v("label", r.Label, kKeep);
    v("code_text", r.CodeText, kKeep);
    v("qr_payload", r.QRPayload, kOmitEmpty);
    v("instructions", r.Instructions, kOmitEmpty);
  }
};

template <>
struct Schema<StationEvidenceLine> {
  template <typename R, typename V>
  static void Visit(R& r, V&& v) {
    v("key", r.Key, kKeep);
    v("name", r.Name, kKeep);
    v("quantity", r.Quantity, kKeep);
    v("unit_price", r.UnitPrice, kOmitEmpty);
  }
};

template <>
struct Schema<StationSnapshot> {
  template <typename R, typename V>
  static void Visit(R& r, V&& v) {
    v("quality", r.Quality, kKeep);
    v("order_id", r.OrderID, kKeep);
    v("payable", r.Payable, kOmitEmpty);
    // Empty when the document has no payments or one amount could not be read. Payments that add
    // up to zero give "0.00", which is not empty.
    v("paid", r.Paid, kOmitEmpty);
    // Filled from the document's currency_symbol, not from its currency.
    v("currency", r.Currency, kKeep);
    v("items", r.Items, kKeep);
  }
};

template <>
struct Schema<Attribution> {
  template <typename R, typename V>
  static void Visit(R& r, V&& v) {
    v("station_snapshot", r.StationSnapshot, kOmitEmpty);
    v("store_id", r.StoreID, kKeep);
    v("device_id", r.DeviceID, kKeep);
    // Submit clears both staff fields for an unattributed request; their keys stay in the
    // document.
    v("staff_id", r.StaffID, kKeep);
    v("staff_name", r.StaffName, kKeep);
    v("source", r.Source, kKeep);
    v("reprint_of", r.ReprintOf, kOmitEmpty);
    v("kind", r.Kind, kOmitEmpty);
    v("cloud_job_id", r.CloudJobID, kOmitEmpty);
  }
};

template <>
struct Schema<ReceiptPayload> {
  template <typename R, typename V>
  static void Visit(R& r, V&& v) {
    v("schema_version", r.SchemaVersion, kOmitEmpty);
    v("store_id", r.StoreID, kOmitEmpty);
    v("sale_id", r.SaleID, kOmitEmpty);
    v("currency", r.Currency, kOmitEmpty);
    v("locale", r.Locale, kOmitEmpty);
    v("header_text", r.HeaderText, kOmitEmpty);
    v("document_status", r.DocumentStatus, kOmitEmpty);
    v("reprinted_at", r.ReprintedAt, kOmitEmpty);
    v("reconstruction_note", r.ReconstructionNote, kOmitEmpty);
    v("customer_fees", r.CustomerFees, kOmitEmpty);
    v("balance_due", r.BalanceDue, kOmitEmpty);
    v("tax_lines", r.TaxLines, kOmitEmpty);
    // The attribution travels inside the document, so Submit sets it once on the payload and the
    // job of each copy carries it.
    v("_print", r.Attribution, kKeep);
    v("store_name", r.StoreName, kKeep);
    v("store_address", r.StoreAddress, kOmitEmpty);
    v("store_phone", r.StorePhone, kOmitEmpty);
    v("logo_url", r.LogoURL, kOmitEmpty);
    v("logo_image_base64", r.LogoImageBase64, kOmitEmpty);
    v("order_id", r.OrderID, kKeep);
    v("order_date", r.OrderDate, kKeep);
    v("cashier_name", r.CashierName, kKeep);
    v("customer_name", r.CustomerName, kOmitEmpty);
    // Kept when blank, unlike currency; Validate accepts a customer document that has either of
    // the two.
    v("currency_symbol", r.CurrencySymbol, kKeep);
    v("line_items", r.LineItems, kKeep);
    v("subtotal", r.Subtotal, kOmitEmpty);
    v("discount_amount", r.DiscountAmount, kOmitEmpty);
    v("discount_label", r.DiscountLabel, kOmitEmpty);
    v("tax_amount", r.TaxAmount, kOmitEmpty);
    v("tax_label", r.TaxLabel, kOmitEmpty);
    v("tax_registrations", r.TaxRegistrations, kOmitEmpty);
    v("fulfillment_cost", r.FulfillmentCost, kOmitEmpty);
    v("total", r.Total, kKeep);
    v("payments", r.Payments, kKeep);
    v("amount_received", r.AmountReceived, kOmitEmpty);
    v("change", r.Change, kOmitEmpty);
    v("footer_text", r.FooterText, kOmitEmpty);
    v("barcode_data", r.BarcodeData, kOmitEmpty);
    v("barcode_type", r.BarcodeType, kOmitEmpty);
    v("digital_artifacts", r.DigitalArtifacts, kOmitEmpty);
    v("order_type", r.OrderType, kOmitEmpty);
    v("customer_brand", r.CustomerBrand, kOmitEmpty);
    v("loyalty_points", r.LoyaltyPoints, kOmitEmpty);
    v("loyalty_total", r.LoyaltyTotal, kOmitEmpty);
    v("promo_text", r.PromoText, kOmitEmpty);
    v("feedback_url", r.FeedbackURL, kOmitEmpty);
    v("feedback_label", r.FeedbackLabel, kOmitEmpty);
    v("is_station_ticket", r.IsStationTicket, kOmitEmpty);
    v("station_name", r.StationName, kOmitEmpty);
    v("order_number", r.OrderNumber, kOmitEmpty);
    v("duplicate_banner", r.DuplicateBanner, kOmitEmpty);
    // The text is also the flag: MakeEvent reports a cancel ticket when it is not empty.
    v("cancel_banner", r.CancelBanner, kOmitEmpty);
    v("cancel_notes", r.CancelNotes, kOmitEmpty);
    // A non-empty banner also lifts Validate's demand for line totals.
    v("void_banner", r.VoidBanner, kOmitEmpty);
    v("void_notes", r.VoidNotes, kOmitEmpty);
    v("order_notes", r.OrderNotes, kOmitEmpty);
  }
};

}  // namespace qb::print::receipt_detail
