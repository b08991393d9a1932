#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/layouts/receipt_row.h"
#include "internal/modules/print/layouts/receipt_section.h"
#include "internal/modules/print/receipt/receipt_payload.h"
#include "internal/modules/print/render/image.h"

// The blocks that receipts and tickets are stacked from. Each record holds
// only what it prints, already in display form (amounts formatted).
// "Bold n" and "Regular n" below are Inter at n points, with Noto Sans at the
// same size for the characters Inter lacks; px(L) is L millimetres in pixels.
namespace qb::print {

// The store's logo, centred, at most half the content width wide and
// `maxHeight` pixels high; left out when its header cannot be read, it has
// more than 4,000,000 pixels or it does not decode. Height decodes and fits
// the image and keeps it for Draw.
struct logoSection final : ReceiptSection {
  std::vector<std::uint8_t> data;
  int maxHeight = 0;
  std::optional<Image> kept;
  int keptHeight = 0;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
  bool DrawsColour() const override;
};

// A logo section for the document's base64 logo (a data-URL prefix is
// allowed); none when it does not decode to at least one byte.
std::unique_ptr<logoSection> newLogoSection(std::string_view base64, int maxHeight);

// The store's name (Bold 11), address and phone (Regular 8), centred.
struct storeHeaderSection final : ReceiptSection {
  std::string name, address, phone;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// A dashed rule: dashes px(1.5) long with gaps of px(1), one pixel high,
// px(0.8) below the top of a px(2) block.
struct dividerSection final : ReceiptSection {
  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// "Order #" and the id centred in Bold 11, then the sale time, cashier and
// customer lines that are not empty, left-aligned in Regular 8.
struct orderInfoSection final : ReceiptSection {
  std::string orderID, saleTime, cashierName, customerName;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// A section of two-column rows, followed by px(1).
struct rowsSection : ReceiptSection {
  virtual std::vector<receiptRow> rows(int dpi) const = 0;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) final;
  int Height(int width, int dpi, ReceiptFonts& fonts) final;
};

// The priced lines: a heading, each line's name and total, its unit price,
// options and discount.
struct lineItemsSection final : rowsSection {
  std::vector<ReceiptLineItem> lineItems;

  std::vector<receiptRow> rows(int dpi) const override;
};

// Subtotal, discount, taxes, delivery, fees, the total and the balance due.
struct totalsSection final : rowsSection {
  std::string customerFees;
  std::vector<ReceiptTaxLine> taxLines;
  std::string balanceDue, subtotal, discountAmount, discountLabel, taxAmount, taxLabel,
      fulfilmentCost, total, currencyLabel;

  std::vector<receiptRow> rows(int dpi) const override;
};

// The tenders, the cash tendered and the change.
struct paymentsSection final : rowsSection {
  std::vector<ReceiptPayment> payments;
  std::string amountReceived, change;

  std::vector<receiptRow> rows(int dpi) const override;
};

// Loyalty points earned and the balance.
struct loyaltyPointsSection final : rowsSection {
  std::string pointsEarned, pointsBalance;

  std::vector<receiptRow> rows(int dpi) const override;
};

// A small centred text (Regular 7); an empty one takes no space.
struct footerSection final : ReceiptSection {
  std::string text;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// The order's code, centred: a QR code px(20) high when the type is exactly
// "qr", a Code 128 barcode px(12) high when it is exactly "code128", and a QR
// code in the px(12) box for any other type. A code that cannot be generated
// is left out.
struct receiptBarcodeSection final : ReceiptSection {
  std::string data, barcodeType;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// Vouchers and digital goods: label, code, QR code and instructions each.
struct digitalArtifactSection final : ReceiptSection {
  std::vector<ReceiptDigitalArtifact> digitalArtifacts;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// The order type in capitals, centred in Bold 10; an empty one takes no space.
struct orderTypeSection final : ReceiptSection {
  std::string orderType;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// "~ SPECIAL OFFER ~" and the promotion's text; an empty one takes no space.
struct promoSection final : ReceiptSection {
  std::string text;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// A caption and a px(22) QR code of the address; an empty address takes no
// space.
struct feedbackQRSection final : ReceiptSection {
  std::string address, caption;  // an empty caption prints the default one

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// A black band across the page with the station's name in white capitals
// (Bold 18), "STATION" when it has none.
struct stationBannerSection final : ReceiptSection {
  std::string stationName;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// A black band with the text in white capitals (Bold 11), inset px(2) on
// both sides.
struct duplicateBannerSection final : ReceiptSection {
  std::string text;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// A black band with the text in white bold capitals at `size` points: the
// VOID banner at 22 points, the cancel banner at 16.
struct invertedBannerSection final : ReceiptSection {
  std::string text;
  double size = 0;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// Lines left-aligned in Inter at `size` points, blank ones skipped, then
// px(1.5).
struct notesSection final : ReceiptSection {
  std::vector<std::string> lines;
  double size = 0;
  bool bold = false;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// "ORDER" and the order number in Bold 22, in a frame two pixels thick.
struct stationOrderBlockSection final : ReceiptSection {
  std::string orderNumber;  // empty prints "#—"

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// A ticket's lines: the quantity ("2×") in a px(12) column and the name in
// Bold 13 beside it, the options below; a struck section (a cancel ticket)
// crosses out every line of each name.
struct stationItemsSection final : ReceiptSection {
  std::vector<ReceiptLineItem> lineItems;
  bool struck = false;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

// What the quantity column of a ticket prints: the quantity without trailing
// fractional zeros, or 1, followed by "×" (2.000 gives 2×, 0.50 gives 0.5×).
std::string stationQuantityText(std::string_view quantity);

// "Sold at: " and the sale time, or "Sale time unavailable", centred in
// Regular 8.
struct stationFooterSection final : ReceiptSection {
  std::string saleTime;

  int Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) override;
  int Height(int width, int dpi, ReceiptFonts& fonts) override;
};

}  // namespace qb::print
