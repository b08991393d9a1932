// The sections drawn as two-column rows: line items, totals, payments and
// loyalty points. Amounts arrive formatted, so "zero" is tested on the text.
#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/modules/print/render/length.h"
#include "internal/money/display.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

receiptRow row(std::string left, std::string right, double size, bool bold = false) {
  receiptRow r;
  r.left = std::move(left);
  r.right = std::move(right);
  r.size = size;
  r.bold = bold;
  return r;
}

}  // namespace

// Height and Draw each build the rows anew, so rows() has to give the same list for the same dpi;
// otherwise the drawing could outgrow the measured room. The closing px(1) is in both sums and is
// taken even when there are no rows.
int rowsSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  int h = 0;
  for (const receiptRow& r : rows(dpi)) h += r.height(width, dpi, fonts);
  return h + px(1, dpi);
}

int rowsSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  for (const receiptRow& r : rows(dpi)) y = r.draw(area, y, width, dpi, fonts);
  return y + px(1, dpi);
}

std::vector<receiptRow> lineItemsSection::rows(int dpi) const {
  std::vector<receiptRow> out;
  receiptRow heading = row("ITEM", "AMOUNT", 7, true);
  heading.gap = px(1, dpi);
  out.push_back(std::move(heading));
  for (const ReceiptLineItem& line : lineItems) {
    out.push_back(row(line.Name, line.Total, 9, true));
    if (!line.UnitPrice.empty()) {
      // Trimming after the join removes the space that an empty unit leaves behind: quantity "2"
      // with unit price "3.50" gives "2 × 3.50".
      receiptRow unit =
          row(std::string(utf8::TrimWhiteSpace(line.Quantity + " " + line.Unit)) + " × " + line.UnitPrice,
              "", 8);
      unit.inset = px(2, dpi);
      out.push_back(std::move(unit));
    }
    for (std::size_t i = 0; i < line.Options.size(); ++i) {
      // OptionPrices may be shorter than Options, so the index is tested before the price is read.
      // An option with no price or a zero one gets no right text and has the full width for its
      // name.
      const bool priced = i < line.OptionPrices.size() && !money::IsZeroAmount(line.OptionPrices[i]);
      receiptRow option =
          row(line.Options[i], priced ? "(" + line.OptionPrices[i] + "/unit included)" : "", 8);
      option.prefix = "•";
      option.inset = px(4, dpi);
      out.push_back(std::move(option));
    }
    if (!money::IsZeroAmount(line.DiscountAmount)) {
      receiptRow discount = row("Item discount", "-" + line.DiscountAmount, 8);
      discount.inset = px(2, dpi);
      out.push_back(std::move(discount));
    }
    // A row without text separates one item from the next. It follows the last item too, ahead of
    // the section's own px(1).
    receiptRow spacer = row("", "", 1);
    spacer.gap = px(1, dpi);
    out.push_back(std::move(spacer));
  }
  return out;
}

// Only the total is unconditional. The subtotal is tested for being empty, not zero, so "0.00"
// still prints. No row sets an inset or a gap, hence the unused dpi.
std::vector<receiptRow> totalsSection::rows(int) const {
  std::vector<receiptRow> out;
  if (!subtotal.empty()) out.push_back(row("Subtotal", subtotal, 9));
  if (!money::IsZeroAmount(discountAmount)) {
    out.push_back(row(discountLabel.empty() ? "Discount" : discountLabel, "-" + discountAmount, 9));
  }
  // Itemised taxes replace the single tax amount. Once the list has an entry, taxAmount is ignored
  // and the entries print even when their amounts are zero, so tax is not shown twice.
  if (!taxLines.empty()) {
    for (const ReceiptTaxLine& tax : taxLines) {
      out.push_back(row(tax.Label + (tax.Included ? " (included)" : ""), tax.Amount, 9));
    }
  } else if (!money::IsZeroAmount(taxAmount)) {
    out.push_back(row(taxLabel.empty() ? "Tax" : taxLabel, taxAmount, 9));
  }
  if (!money::IsZeroAmount(fulfilmentCost)) out.push_back(row("Delivery", fulfilmentCost, 9));
  if (!money::IsZeroAmount(customerFees)) out.push_back(row("Customer fees", customerFees, 9));
  out.push_back(
      row(currencyLabel.empty() ? "TOTAL" : "TOTAL (" + currencyLabel + ")", total, 11, true));
  if (!money::IsZeroAmount(balanceDue)) out.push_back(row("Balance due", balanceDue, 9, true));
  return out;
}

std::vector<receiptRow> paymentsSection::rows(int) const {
  std::vector<receiptRow> out;
  for (const ReceiptPayment& payment : payments)
    out.push_back(row(payment.Method, payment.Amount, 9));
  // A tendered amount of zero prints as long as the text is not empty, while zero change is left
  // out.
  if (!amountReceived.empty()) out.push_back(row("Cash tendered", amountReceived, 9));
  if (!money::IsZeroAmount(change)) out.push_back(row("Change", change, 9, true));
  return out;
}

std::vector<receiptRow> loyaltyPointsSection::rows(int) const {
  std::vector<receiptRow> out;
  if (!pointsEarned.empty())
    out.push_back(row("Points earned", "+" + pointsEarned + " pts", 8, true));
  if (!pointsBalance.empty()) out.push_back(row("Points balance", pointsBalance + " pts", 8));
  return out;
}

}  // namespace qb::print
