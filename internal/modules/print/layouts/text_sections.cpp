// The sections that are text only: store header, order information, order
// type, footer lines, promotion, notes and the ticket footer.
#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/modules/print/layouts/text_blocks.h"
#include "internal/modules/print/render/length.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

constexpr TextStyle kHeading = Bold(11);
constexpr TextStyle kDetail = Regular(8);
constexpr TextStyle kSmall = Regular(7);
constexpr TextStyle kOrderType = Bold(10);
constexpr TextStyle kPromoHeading = Bold(8);
constexpr std::string_view kPromoHeadingText = "~ SPECIAL OFFER ~";
constexpr std::string_view kNoSaleTime = "Sale time unavailable";

// One point in pixels.
int pt1(int dpi) { return dpi / 72; }

// Height and Draw both take the heading from here, so the text measured is the text drawn.
std::string orderHeading(std::string_view orderID) { return "Order #" + std::string(orderID); }

// The order information's left-aligned lines, those with a value.
std::vector<std::string> orderInfoLines(const orderInfoSection& s) {
  // A section with only a customer name set, as on a station ticket, yields the single line for
  // the customer. The order of the tests is the order of the lines on paper.
  std::vector<std::string> lines;
  if (!s.saleTime.empty()) lines.push_back("Sold at: " + s.saleTime);
  if (!s.cashierName.empty()) lines.push_back("Cashier: " + s.cashierName);
  if (!s.customerName.empty()) lines.push_back("Customer: " + s.customerName);
  return lines;
}

// The time is trimmed before the test, so a blank one also gives the placeholder and the footer
// always has text. " 12:30 " becomes "Sold at: 12:30".
std::string stationFooterText(std::string_view saleTime) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(saleTime);
  return trimmed.empty() ? std::string(kNoSaleTime) : "Sold at: " + std::string(trimmed);
}

}  // namespace

int storeHeaderSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  int h = measureTextBlockHeight(fonts, kHeading, name, width);
  // The gap belongs to the optional line and goes with it, so a missing address leaves no hole. At
  // 203 dpi it is 203 / 72 = 2 pixels by integer division.
  if (!address.empty()) h += pt1(dpi) + measureTextBlockHeight(fonts, kDetail, address, width);
  if (!phone.empty()) h += pt1(dpi) + measureTextBlockHeight(fonts, kDetail, phone, width);
  return h + px(2, dpi);
}

// Each block starts where the one before it ended, so y carries the position down through
// whichever lines are present.
int storeHeaderSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  const int x = area.Bounds().x0;
  y = drawCentredBlock(area, fonts, kHeading, name, x, y, width);
  if (!address.empty()) y = drawCentredBlock(area, fonts, kDetail, address, x, y + pt1(dpi), width);
  if (!phone.empty()) y = drawCentredBlock(area, fonts, kDetail, phone, x, y + pt1(dpi), width);
  return y + px(2, dpi);
}

int orderInfoSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  // Stands for the 1.5 mm that Draw leaves above the text and the 1 mm below it; a change to
  // either belongs here too.
  int h = px(2.5, dpi);
  if (!orderID.empty()) {
    h += measureTextBlockHeight(fonts, kHeading, orderHeading(orderID), width) + px(1, dpi);
  }
  for (const std::string& line : orderInfoLines(*this)) {
    // Each line is measured as a block of its own because Draw wraps each one separately; a long
    // customer name may take several rows.
    h += measureTextBlockHeight(fonts, kDetail, line, width);
  }
  return h;
}

int orderInfoSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  const int x = area.Bounds().x0;
  y += px(1.5, dpi);
  if (!orderID.empty()) {
    y = drawCentredBlock(area, fonts, kHeading, orderHeading(orderID), x, y, width) + px(1, dpi);
  }
  for (const std::string& line : orderInfoLines(*this)) {
    y = drawLeftLine(area, fonts, kDetail, line, x, y, width);
  }
  return y + px(1, dpi);
}

int footerSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  // An empty text has to be caught here, since measureTextBlockHeight would still count one line
  // for it. Draw makes the same test and returns y unchanged, so the section takes no space at
  // all.
  if (text.empty()) return 0;
  return measureTextBlockHeight(fonts, kSmall, text, width) + px(1, dpi);
}

int footerSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  if (text.empty()) return y;
  return drawCentredBlock(area, fonts, kSmall, text, area.Bounds().x0, y, width) + px(1, dpi);
}

int orderTypeSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  if (orderType.empty()) return 0;
  // Measures the capitals and not the text as given, because they are usually wider and may wrap
  // onto more lines. Draw converts in the same way.
  return measureTextBlockHeight(fonts, kOrderType, utf8::ToUpper(orderType), width) + px(2, dpi);
}

int orderTypeSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  if (orderType.empty()) return y;
  return drawCentredBlock(area, fonts, kOrderType, utf8::ToUpper(orderType), area.Bounds().x0, y,
                          width) +
         px(2, dpi);
}

int promoSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  // Without a promotion text the fixed heading is dropped as well, so it never stands alone.
  if (text.empty()) return 0;
  return measureTextBlockHeight(fonts, kPromoHeading, kPromoHeadingText, width) +
         measureTextBlockHeight(fonts, kSmall, text, width) + px(2, dpi);
}

int promoSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  if (text.empty()) return y;
  const int x = area.Bounds().x0;
  y = drawCentredBlock(area, fonts, kPromoHeading, kPromoHeadingText, x, y, width);
  return drawCentredBlock(area, fonts, kSmall, text, x, y, width) + px(2, dpi);
}

// Blank lines are skipped in both methods; measured, each would add a full line of height. The
// lines "NOTE:", "" and "No onions" therefore take up two blocks. The closing 1.5 mm is added even
// when no line is left.
int notesSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  int h = 0;
  for (const std::string& line : lines) {
    if (!utf8::TrimWhiteSpace(line).empty())
      h += measureTextBlockHeight(fonts, {bold, size}, line, width);
  }
  return h + px(1.5, dpi);
}

int notesSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  for (const std::string& line : lines) {
    if (!utf8::TrimWhiteSpace(line).empty()) {
      // The style is built from the section's own fields, so each notes section can have its own
      // size and weight; Height must build the same one.
      y = drawLeftLine(area, fonts, {bold, size}, line, area.Bounds().x0, y, width);
    }
  }
  return y + px(1.5, dpi);
}

// Has no case for empty text because stationFooterText always returns some, so a ticket without a
// sale time keeps its footer line.
int stationFooterSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  return measureTextBlockHeight(fonts, kDetail, stationFooterText(saleTime), width) + px(3, dpi);
}

int stationFooterSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  return drawCentredBlock(area, fonts, kDetail, stationFooterText(saleTime), area.Bounds().x0, y,
                          width) +
         px(3, dpi);
}

}  // namespace qb::print
