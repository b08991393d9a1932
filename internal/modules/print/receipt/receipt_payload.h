#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"

// The receipt document: the one value that every receipt-printer output
// (customer receipts, reprints, VOID slips, station, kitchen and cancel
// tickets) is drawn from. Its JSON form is shared with sibling apps and the
// backend; see receipt_json.h. Money amounts are kept as their decimal text,
// exactly as given, and fields stand in the order of their JSON keys.
namespace qb::print {

// One priced line of a receipt.
struct ReceiptLineItem {
  std::string EvidenceKey;  // stable identity of the line for station evidence
  std::string Name;
  std::string Quantity;  // decimal text, possibly with "," thousands separators
  std::string UnitPrice;
  std::string Total;
  std::vector<std::string> Options;
  std::vector<std::string> OptionPrices;  // per unit, by position in Options
  std::string DiscountAmount;             // positive amount
  std::string Unit;                       // unit of measure, such as kg

  friend bool operator==(const ReceiptLineItem&, const ReceiptLineItem&) = default;
};

// One tender.
struct ReceiptPayment {
  std::string Method;
  std::string Amount;

  friend bool operator==(const ReceiptPayment&, const ReceiptPayment&) = default;
};

// One itemised tax.
struct ReceiptTaxLine {
  std::string Label;
  std::string Amount;
  bool Included = false;  // the tax is included in the prices

  friend bool operator==(const ReceiptTaxLine&, const ReceiptTaxLine&) = default;
};

// A code handed to the customer (a voucher, a digital good).
struct ReceiptDigitalArtifact {
  std::string Label;
  std::string CodeText;
  std::string QRPayload;  // printed as a QR code
  std::string Instructions;

  friend bool operator==(const ReceiptDigitalArtifact&, const ReceiptDigitalArtifact&) = default;
};

// One line of what a station ticket carried.
struct StationEvidenceLine {
  std::string Key;
  std::string Name;
  std::string Quantity;
  std::string UnitPrice;

  friend bool operator==(const StationEvidenceLine&, const StationEvidenceLine&) = default;
};

// Evidence of what a station ticket carried, for the backend's reconciliation.
struct StationSnapshot {
  std::string Quality;
  std::string OrderID;
  std::string Payable;
  std::string Paid;
  std::string Currency;
  std::vector<StationEvidenceLine> Items;

  friend bool operator==(const StationSnapshot&, const StationSnapshot&) = default;
};

// Who printed what, where and why. Travels under "_print" in receipt and
// label documents and as the attribution of print activity rows.
struct Attribution {
  std::optional<qb::print::StationSnapshot> StationSnapshot;  // absent when there is none
  std::string StoreID;
  std::string DeviceID;
  std::string StaffID;
  std::string StaffName;
  std::string Source;  // "local" or "cloud"
  std::string ReprintOf;
  std::string Kind;
  std::string CloudJobID;

  friend bool operator==(const Attribution&, const Attribution&) = default;
};

struct ReceiptPayload {
  std::int64_t SchemaVersion = 0;
  std::string StoreID;
  std::string SaleID;
  std::string Currency;  // ISO 4217 code
  std::string Locale;    // language tag such as fr-FR
  std::string HeaderText;
  std::string DocumentStatus;
  std::string ReprintedAt;
  std::string ReconstructionNote;
  std::string CustomerFees;
  std::string BalanceDue;
  std::vector<ReceiptTaxLine> TaxLines;
  qb::print::Attribution Attribution;
  std::string StoreName;
  std::string StoreAddress;
  std::string StorePhone;
  std::string LogoURL;
  std::string LogoImageBase64;
  std::string OrderID;
  std::string OrderDate;
  std::string CashierName;
  std::string CustomerName;
  std::string CurrencySymbol;
  std::vector<ReceiptLineItem> LineItems;
  std::string Subtotal;
  std::string DiscountAmount;
  std::string DiscountLabel;
  std::string TaxAmount;
  std::string TaxLabel;
  std::vector<std::string> TaxRegistrations;
  std::string FulfillmentCost;
  std::string Total;
  std::vector<ReceiptPayment> Payments;
  std::string AmountReceived;
  std::string Change;
  std::string FooterText;
  std::string BarcodeData;
  std::string BarcodeType;  // "qr" or "code128"
  std::vector<ReceiptDigitalArtifact> DigitalArtifacts;
  std::string OrderType;
  std::string CustomerBrand;
  std::string LoyaltyPoints;
  std::string LoyaltyTotal;
  std::string PromoText;
  std::string FeedbackURL;
  std::string FeedbackLabel;
  bool IsStationTicket = false;
  std::string StationName;
  std::string OrderNumber;
  std::string DuplicateBanner;
  std::string CancelBanner;
  std::vector<std::string> CancelNotes;
  std::string VoidBanner;
  std::vector<std::string> VoidNotes;
  std::string OrderNotes;  // one note per line

  // True for station, kitchen and cancel tickets: the document is a station
  // ticket or carries a cancel banner that is not blank.
  bool IsPrepLayout() const;

  // The order number, else the order ID, the first that is not blank and
  // unchanged; empty when both are blank.
  std::string OrderReference() const;

  // The printable lines of OrderNotes: trimmed, blank ones skipped, each cut
  // to 200 characters with "…", at most 20 with " …" on the last when more
  // were dropped.
  std::vector<std::string> OrderNoteLines() const;

  // A new snapshot of what this document carries, as evidence of a station
  // ticket.
  qb::print::StationSnapshot StationEvidence() const;

  // Every problem that keeps the document from being printed, in one error
  // "receipt payload validation: <problem>; <problem>...".
  [[nodiscard]] Status Validate() const;

  friend bool operator==(const ReceiptPayload&, const ReceiptPayload&) = default;
};

}  // namespace qb::print
