// The order block and the item list of station, kitchen and cancel tickets.
#include <algorithm>

#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/modules/print/layouts/receipt_text.h"
#include "internal/modules/print/layouts/text_blocks.h"
#include "internal/modules/print/render/length.h"

namespace qb::print {
namespace {

constexpr TextStyle kOrderCaption = Regular(7);
constexpr TextStyle kOrderNumber = Bold(22);
constexpr TextStyle kItemName = Bold(13);
constexpr TextStyle kItemQuantity = Bold(14);
constexpr std::string_view kOrderCaptionText = "ORDER";
constexpr int kFrame = 2;  // pixels, at every resolution
// Shared by the quantity column and the option inset, so options line up under the item names;
// changing it moves both.
constexpr double kQuantityColumnMM = 12;

// A number of "42" becomes "#42" and an empty one "#—", so the frame is never drawn around a bare
// "#".
std::string orderNumberText(std::string_view number) {
  return "#" + (number.empty() ? std::string("—") : std::string(number));
}

receiptRow optionRow(const std::string& option, int dpi) {
  receiptRow r;
  r.left = option;
  r.prefix = "•";
  r.size = 9;
  r.inset = px(kQuantityColumnMM, dpi);
  return r;
}

}  // namespace

// A quantity with nothing left after stripping counts as one and prints "1×".
std::string stationQuantityText(std::string_view quantity) {
  std::string text = stripTrailingZeros(quantity);
  return (text.empty() ? "1" : text) + "×";
}

// Adds up what Draw uses: 1.5 mm of padding above and below the two texts, then 2 mm under the
// frame. The padding is converted as 1.5 mm twice, as Draw does, so that rounding to pixels cannot
// make the two differ.
int stationOrderBlockSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  return px(2, dpi) + measureTextBlockHeight(fonts, kOrderCaption, kOrderCaptionText, width) +
         measureTextBlockHeight(fonts, kOrderNumber, orderNumberText(orderNumber), width) +
         2 * px(1.5, dpi);
}

// The texts go first because the frame's lower edge is known only once the number has been wrapped
// and drawn. The returned y lies 2 mm below the frame.
int stationOrderBlockSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  const int left = area.Bounds().x0;
  int bottom = drawCentredBlock(area, fonts, kOrderCaption, kOrderCaptionText, left,
                                y + px(1.5, dpi), width);
  bottom = drawCentredBlock(area, fonts, kOrderNumber, orderNumberText(orderNumber), left, bottom,
                            width) +
           px(1.5, dpi);
  // The four bars lie inside the block's own rectangle, so the frame takes up padding and adds
  // nothing to the height.
  area.Fill({left, y, left + width, y + kFrame}, kBlack);
  area.Fill({left, bottom - kFrame, left + width, bottom}, kBlack);
  area.Fill({left, y, left + kFrame, bottom}, kBlack);
  area.Fill({left + width - kFrame, y, left + width, bottom}, kBlack);
  return bottom + px(2, dpi);
}

int stationItemsSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  const int quantityWidth = px(kQuantityColumnMM, dpi);
  int h = 0;
  for (const ReceiptLineItem& line : lineItems) {
    // Name and quantity sit side by side, so the taller of the two sets the row's height. Both are
    // measured at the column widths Draw uses; another width could wrap differently and give a
    // wrong height.
    h += std::max(measureTextBlockHeight(fonts, kItemName, line.Name, width - quantityWidth),
                  measureTextBlockHeight(fonts, kItemQuantity, stationQuantityText(line.Quantity),
                                         quantityWidth));
    for (const std::string& option : line.Options) {
      h += optionRow(option, dpi).height(width, dpi, fonts);
    }
    h += px(1.5, dpi);
  }
  return h;
}

int stationItemsSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  const int left = area.Bounds().x0, quantityWidth = px(kQuantityColumnMM, dpi);
  const int nameLeft = left + quantityWidth, nameWidth = width - quantityWidth;
  for (const ReceiptLineItem& line : lineItems) {
    const int quantityEnd = drawLeftLine(
        area, fonts, kItemQuantity, stationQuantityText(line.Quantity), left, y, quantityWidth);
    const int nameEnd = drawLeftLine(area, fonts, kItemName, line.Name, nameLeft, y, nameWidth);
    if (struck) {
      // Two rows through the middle of every line of the name.
      const int lineHeight = fonts.Faces(kItemName).face.LineHeight();
      // Steps through whole lines of the name. With a line height of 30, y at 100 and nameEnd at
      // 160, the strikes start at 115 and 145, and the third pass stops because 190 is past 160.
      // The test for a positive line height keeps the loop from running forever on a zero one.
      for (int k = 0; lineHeight > 0 && y + (k + 1) * lineHeight <= nameEnd; ++k) {
        const int strike = y + k * lineHeight + lineHeight / 2;
        // The bar spans the whole name column, however short the text is, and leaves the quantity
        // and the options unstruck.
        area.Fill({nameLeft, strike, nameLeft + nameWidth, strike + 2}, kBlack);
      }
    }
    // Moves on only after the strikes, which need y to be still the top of the row.
    y = std::max(nameEnd, quantityEnd);
    for (const std::string& option : line.Options) {
      y = optionRow(option, dpi).draw(area, y, width, dpi, fonts);
    }
    y += px(1.5, dpi);
  }
  return y;
}

}  // namespace qb::print
