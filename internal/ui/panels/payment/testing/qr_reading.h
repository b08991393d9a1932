#pragma once

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "internal/modules/print/render/image.h"

namespace qb::payment_panel::testing {

// A QR code image as a phone camera reads it, on white with a margin: its
// text, "/" and its error-correction level; "<unreadable>" when it is none.
inline std::string ReadQRCode(const print::Image& image) {
  const int margin = 40, width = image.Width() + 2 * margin, height = image.Height() + 2 * margin;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, 255);
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) grey[static_cast<std::size_t>(y + margin) * width + x + margin] = image.At(x, y).r;
  }
  const ZXing::Result read = ZXing::ReadBarcode(ZXing::ImageView(grey.data(), width, height, ZXing::ImageFormat::Lum),
                                                ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
  return read.isValid() ? read.text() + "/" + read.ecLevel() : "<unreadable>";
}

}  // namespace qb::payment_panel::testing
