// The black bands of tickets and VOID slips, with their label in white
// capitals.
#include "internal/modules/print/layouts/receipt_sections.h"
#include "internal/modules/print/layouts/text_blocks.h"
#include "internal/modules/print/render/length.h"
#include "internal/utf8/letter_case.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

constexpr TextStyle kStationLabel = Bold(18);
constexpr TextStyle kDuplicateLabel = Bold(11);

// Trimmed first, so a text of nothing but white space becomes empty.
std::string bannerLabel(std::string_view text) { return utf8::ToUpper(utf8::TrimWhiteSpace(text)); }

// A blank name falls back to a fixed word, so the band is not left without a label. Height and
// Draw both go through here and therefore measure the same text.
std::string stationLabel(std::string_view name) {
  std::string label = bannerLabel(name);
  return label.empty() ? "STATION" : label;
}

// Starts at the area's left edge and covers `width` pixels, which may be less than the whole area.
void fillBand(Canvas area, int top, int bottom, int width) {
  const int left = area.Bounds().x0;
  area.Fill({left, top, left + width, bottom}, kBlack);
}

}  // namespace

// px(4) covers the space below the label: the lower part of the band and the white gap after it.
int stationBannerSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  return measureTextBlockHeight(fonts, kStationLabel, stationLabel(stationName), width) +
         px(1.5, dpi) + px(4, dpi);
}

int stationBannerSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  // The band has px(1.5) above the label and px(2) below it; px(2) of white
  // follows.
  const int height = Height(width, dpi, fonts);
  // The band's end is counted back from the total height, so any rounding difference between px(4)
  // and two px(2) falls inside the band and the returned position still agrees with Height.
  fillBand(area, y, y + height - px(2, dpi), width);
  drawCentredBlock(area, fonts, kStationLabel, stationLabel(stationName), area.Bounds().x0,
                   y + px(1.5, dpi), width, kWhite);
  return y + height;
}

// Must equal what Draw adds to y: the label wrapped to the inset width, px(1.5) above and below
// it, and one inset of white after the band.
int duplicateBannerSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  const int inset = px(2, dpi);
  return measureTextBlockHeight(fonts, kDuplicateLabel, bannerLabel(text), width - 2 * inset) +
         2 * px(1.5, dpi) + inset;
}

int duplicateBannerSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  // The label is wrapped to the narrower inner width while the band is filled to the full width,
  // which leaves black on both sides of the text.
  const int inset = px(2, dpi), inner = width - 2 * inset;
  const std::string label = bannerLabel(text);
  const int band = measureTextBlockHeight(fonts, kDuplicateLabel, label, inner) + 2 * px(1.5, dpi);
  fillBand(area, y, y + band, width);
  drawCentredBlock(area, fonts, kDuplicateLabel, label, area.Bounds().x0 + inset, y + px(1.5, dpi),
                   inner, kWhite);
  return y + band + inset;
}

// Of the three insets, two lie inside the band above and below the label and the third is the
// white gap that follows. The type size comes from the section itself.
int invertedBannerSection::Height(int width, int dpi, ReceiptFonts& fonts) {
  const int inset = px(2, dpi);
  return measureTextBlockHeight(fonts, Bold(size), bannerLabel(text), width - 2 * inset) +
         3 * inset;
}

int invertedBannerSection::Draw(Canvas area, int y, int width, int dpi, ReceiptFonts& fonts) {
  const int inset = px(2, dpi), inner = width - 2 * inset;
  const std::string label = bannerLabel(text);
  const int band = measureTextBlockHeight(fonts, Bold(size), label, inner) + 2 * inset;
  fillBand(area, y, y + band, width);
  drawCentredBlock(area, fonts, Bold(size), label, area.Bounds().x0 + inset, y + inset, inner,
                   kWhite);
  // Band plus one inset is the same sum as in Height; a change to the spacing has to be made in
  // both.
  return y + band + inset;
}

}  // namespace qb::print
