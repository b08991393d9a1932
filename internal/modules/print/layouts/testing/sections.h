#pragma once

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "internal/modules/print/layouts/receipt_fonts.h"
#include "internal/modules/print/layouts/receipt_section.h"
#include "internal/modules/print/render/image.h"
#include "internal/modules/print/render/renderer.h"

// Shared by the layout tests: a renderer, sections drawn on a page of their
// own, and codes read back from what was drawn.
namespace qb::print::testing {

inline const Renderer& testRenderer() {
  static const std::shared_ptr<Renderer> renderer = *NewRenderer();
  return *renderer;
}

// The geometry of a 72 mm roll at 203 dpi: 575 pixels, 23 of margin.
inline constexpr int kDpi = 203;
inline constexpr int kPageWidth = 575;
inline constexpr int kMargin = 23;
inline constexpr int kContent = kPageWidth - 2 * kMargin;

struct DrawnSection {
  Image page;
  int top = 0;       // where the section started
  int measured = 0;  // what Height returned
  int end = 0;       // what Draw returned
};

// Measures the section and draws it at y = kMargin on a white page with
// room to spare below, between the margins.
inline DrawnSection drawSection(ReceiptSection& section, int dpi = kDpi, int pageWidth = kPageWidth,
                                int margin = kMargin) {
  ReceiptFonts fonts = *ReceiptFonts::New(testRenderer(), dpi);
  const int content = pageWidth - 2 * margin;
  DrawnSection drawn{*Image::New(1, 1), margin, section.Height(content, dpi, fonts), 0};
  drawn.page = *Image::New(pageWidth, drawn.measured + 2 * margin + 100, kWhite);
  const Canvas area(drawn.page, {margin, 0, margin + content, drawn.page.Height()});
  drawn.end = section.Draw(area, margin, content, dpi, fonts);
  EXPECT_TRUE(fonts.Error()) << fonts.Error().error().Message();
  return drawn;
}

inline bool isBlack(const Image& page, int x, int y) { return page.At(x, y) == kBlack; }
inline bool isWhite(const Image& page, int x, int y) { return page.At(x, y) == kWhite; }

// True when every pixel of row y from x0 to x1 (exclusive) is black.
inline bool rowBlack(const Image& page, int y, int x0, int x1) {
  for (int x = x0; x < x1; ++x) {
    if (!isBlack(page, x, y)) return false;
  }
  return true;
}

// True when every pixel of rows y0 to y1 (exclusive) is white.
inline bool rowsWhite(const Image& page, int y0, int y1) {
  for (int y = y0; y < y1; ++y) {
    for (int x = 0; x < page.Width(); ++x) {
      if (!isWhite(page, x, y)) return false;
    }
  }
  return true;
}

// The texts of every QR code on the page, top to bottom, or of the one
// linear code of that kind.
inline std::vector<std::string> readCodes(const Image& page, ZXing::BarcodeFormat format) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(page.Width()) * page.Height());
  for (int y = 0; y < page.Height(); ++y) {
    for (int x = 0; x < page.Width(); ++x) {
      grey[static_cast<std::size_t>(y) * page.Width() + x] = page.At(x, y).r;
    }
  }
  const ZXing::ImageView view(grey.data(), page.Width(), page.Height(), ZXing::ImageFormat::Lum);
  const ZXing::DecodeHints hints = ZXing::DecodeHints().setFormats(format);
  if (format != ZXing::BarcodeFormat::QRCode) {
    // zxing-cpp 1.4 trips an assertion when it merges several scans of a
    // linear code, so those are read one per page.
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? std::vector<std::string>{result.text()} : std::vector<std::string>{};
  }
  ZXing::Results results = ZXing::ReadBarcodes(view, hints);
  std::sort(results.begin(), results.end(), [](const ZXing::Result& a, const ZXing::Result& b) {
    return a.position().topLeft().y < b.position().topLeft().y;
  });
  std::vector<std::string> texts;
  for (const ZXing::Result& result : results) texts.push_back(result.text());
  return texts;
}

}  // namespace qb::print::testing
