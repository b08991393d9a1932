/*
 * Turns a receipt payload into the ordered list of sections that make up a customer receipt.
 * buildReceiptSections appends them from the logo down to the closing footer, and the order of its
 * push_back calls is the printed order. The small makers above it copy the payload fields that one
 * section needs. Where an optional block has a divider of its own, both are added under the same
 * condition, so an absent block leaves no stray rule. Amounts are copied as text and not formatted
 * here, so a payload meant for print goes through receiptDisplayPayload first.
 */
#include <string_view>

#include "internal/modules/print/layouts/layout_parts.h"
#include "internal/modules/print/layouts/receipt_layout.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

using namespace layout_detail;

// Fixed addresses of this build: the partner brand's app page and web
// domain, and the web domain of the product family.
constexpr std::string_view kPartnerBrand = "Vokari";
constexpr std::string_view kPartnerAppURL = "https://vokari.app/download";
constexpr std::string_view kPartnerWebDomain = "vokari.app";
constexpr std::string_view kProductWebDomain = "quarn.app";

constexpr double kVoidBannerPoints = 22;

// The separator is added only once out holds text: "VAT 123" and "TIN 456" with ", " give "VAT
// 123, TIN 456", and empty items at the front add nothing.
std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out.append(separator);
    out.append(item);
  }
  return out;
}

// Serves both the shop's feedback code and the partner app's code. With an empty caption the
// section prints its own default caption.
std::unique_ptr<ReceiptSection> feedbackQR(std::string address, std::string caption) {
  auto section = std::make_unique<feedbackQRSection>();
  section->address = std::move(address);
  section->caption = std::move(caption);
  return section;
}

std::unique_ptr<ReceiptSection> storeHeader(const ReceiptPayload& d) {
  auto section = std::make_unique<storeHeaderSection>();
  section->name = d.StoreName;
  section->address = d.StoreAddress;
  section->phone = d.StorePhone;
  return section;
}

std::unique_ptr<ReceiptSection> orderInfo(const ReceiptPayload& d) {
  auto section = std::make_unique<orderInfoSection>();
  section->orderID = d.OrderID;
  section->saleTime = d.OrderDate;
  section->cashierName = d.CashierName;
  section->customerName = d.CustomerName;
  return section;
}

std::unique_ptr<ReceiptSection> lineItems(const ReceiptPayload& d) {
  auto section = std::make_unique<lineItemsSection>();
  section->lineItems = d.LineItems;
  return section;
}

std::unique_ptr<ReceiptSection> totals(const ReceiptPayload& d) {
  auto section = std::make_unique<totalsSection>();
  section->customerFees = d.CustomerFees;
  section->taxLines = d.TaxLines;
  section->balanceDue = d.BalanceDue;
  section->subtotal = d.Subtotal;
  section->discountAmount = d.DiscountAmount;
  section->discountLabel = d.DiscountLabel;
  section->taxAmount = d.TaxAmount;
  section->taxLabel = d.TaxLabel;
  section->fulfilmentCost = d.FulfillmentCost;
  section->total = d.Total;
  // The currency code wins over the symbol and is upper-cased, so "ngn" prints as "NGN"; the
  // symbol is used as it stands. With neither, the label is empty and the total row reads plain
  // "TOTAL".
  section->currencyLabel = d.Currency.empty() ? d.CurrencySymbol : utf8::ToUpper(d.Currency);
  return section;
}

std::unique_ptr<ReceiptSection> payments(const ReceiptPayload& d) {
  auto section = std::make_unique<paymentsSection>();
  section->payments = d.Payments;
  section->amountReceived = d.AmountReceived;
  section->change = d.Change;
  return section;
}

std::unique_ptr<ReceiptSection> loyaltyPoints(const ReceiptPayload& d) {
  auto section = std::make_unique<loyaltyPointsSection>();
  section->pointsEarned = d.LoyaltyPoints;
  section->pointsBalance = d.LoyaltyTotal;
  return section;
}

std::unique_ptr<ReceiptSection> promo(std::string text) {
  auto section = std::make_unique<promoSection>();
  section->text = std::move(text);
  return section;
}

std::unique_ptr<ReceiptSection> digitalArtifacts(const ReceiptPayload& d) {
  auto section = std::make_unique<digitalArtifactSection>();
  section->digitalArtifacts = d.DigitalArtifacts;
  return section;
}

std::unique_ptr<ReceiptSection> barcode(const ReceiptPayload& d) {
  auto section = std::make_unique<receiptBarcodeSection>();
  section->data = d.BarcodeData;
  section->barcodeType = d.BarcodeType;
  return section;
}

}  // namespace

// The store header, order info, line items, totals and closing footer are added whatever the
// payload holds; the other blocks depend on their fields. logoMaxHeight is only passed on to the
// logo section, which applies it when it is measured.
ReceiptSections buildReceiptSections(const ReceiptPayload& d, int logoMaxHeight) {
  ReceiptSections s;
  // The maker returns null when the text does not decode or holds no bytes, and the receipt then
  // starts with the store header. Bytes that are no picture still get a section here; it measures
  // 0 later.
  if (std::unique_ptr<logoSection> logo = newLogoSection(d.LogoImageBase64, logoMaxHeight)) {
    s.push_back(std::move(logo));
  }
  s.push_back(storeHeader(d));
  for (const std::string* line : {&d.HeaderText, &d.DocumentStatus}) {
    if (!line->empty()) s.push_back(footerLine(*line));
  }
  if (!d.ReprintedAt.empty()) s.push_back(footerLine("REPRINT · " + d.ReprintedAt));
  if (!d.ReconstructionNote.empty()) s.push_back(footerLine(d.ReconstructionNote));
  // The banner prints trimmed, so " void " becomes "void". The void notes belong to it: when
  // nothing but white space is left, they are dropped as well.
  if (const std::string_view banner = utf8::TrimWhiteSpace(d.VoidBanner); !banner.empty()) {
    s.push_back(invertedBanner(std::string(banner), kVoidBannerPoints));
    if (!d.VoidNotes.empty()) s.push_back(notes(d.VoidNotes, 9, true));
  }
  s.push_back(divider());
  if (!d.OrderType.empty()) s.push_back(orderType(d.OrderType));
  s.push_back(orderInfo(d));
  s.push_back(divider());
  s.push_back(lineItems(d));
  s.push_back(divider());
  if (std::vector<std::string> noteLines = d.OrderNoteLines(); !noteLines.empty()) {
    // The heading goes in only after the list is known to have lines; put in earlier, it would
    // make the list non-empty and print "Note:" for orders without notes.
    noteLines.insert(noteLines.begin(), "Note:");
    s.push_back(notes(std::move(noteLines), 9, false));
    s.push_back(divider());
  }
  s.push_back(totals(d));
  if (!d.TaxRegistrations.empty()) {
    s.push_back(footerLine("Tax reg: " + joined(d.TaxRegistrations, ", ")));
  }
  if (!d.Payments.empty()) {
    s.push_back(divider());
    s.push_back(payments(d));
  }
  // Either value is enough: a balance of "340" with no points earned still prints the block.
  if (!d.LoyaltyPoints.empty() || !d.LoyaltyTotal.empty()) {
    s.push_back(divider());
    s.push_back(loyaltyPoints(d));
  }
  if (!d.FooterText.empty()) {
    s.push_back(divider());
    s.push_back(footerLine(d.FooterText));
  }
  if (!d.PromoText.empty()) {
    s.push_back(divider());
    s.push_back(promo(d.PromoText));
  }
  if (!d.DigitalArtifacts.empty()) {
    s.push_back(divider());
    s.push_back(digitalArtifacts(d));
  }
  // A VOID slip must not offer the voided order for lookup, even when its
  // banner is blank.
  if (!d.BarcodeData.empty() && d.VoidBanner.empty()) {
    s.push_back(footerLine("Order lookup"));
    s.push_back(barcode(d));
  }
  if (!d.FeedbackURL.empty()) {
    s.push_back(divider());
    s.push_back(feedbackQR(d.FeedbackURL, d.FeedbackLabel));
  }
  // The match is exact, case included, so "vokari" adds nothing. This code comes in addition to
  // the shop's own feedback code.
  if (d.CustomerBrand == kPartnerBrand) {
    s.push_back(divider());
    s.push_back(feedbackQR(std::string(kPartnerAppURL),
                           "More deals on the Vokari app\nScan to download\nShop online at " +
                               std::string(kPartnerWebDomain)));
  }
  s.push_back(
      footerLine("Powered by Quarn\nSet up your business: " + std::string(kProductWebDomain)));
  return s;
}

}  // namespace qb::print
