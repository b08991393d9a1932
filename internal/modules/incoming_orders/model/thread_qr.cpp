/*
 * Draws a link as a QR code by calling the print module's barcode generator and turning its colour
 * image into 16-bit grey. When the generator fails, its error is passed on with the text reworded
 * to this function's own step names.
 */
#include "internal/modules/incoming_orders/model/thread_qr.h"

#include <limits>
#include <string>

#include "internal/modules/print/render/barcode.h"

namespace qb::incoming_orders {
namespace {

// The barcode generator names its two failing steps in its own words; the
// thread code names them as its own.
Error Renamed(const Error& error) {
  constexpr std::string_view kScale = "scale barcode: ";
  constexpr std::string_view kEncode = "encode barcode (qr): ";
  const std::string& text = error.Message();
  // Only the prefix changes: "scale barcode: too small" becomes "scale thread qr: too small".
  if (text.starts_with(kScale)) return error.Retexted("scale thread qr: " + text.substr(kScale.size()));
  if (text.starts_with(kEncode)) return error.Retexted("encode thread qr: " + text.substr(kEncode.size()));
  return Wrap(error, "encode thread qr");
}

}  // namespace

Result<GrayImage16> GenerateThreadQR(std::string_view link, int size) {
  Result<print::Image> code = print::generateBarcode("qr", link, size, size);
  if (!code) return Fail(Renamed(code.error()));
  GrayImage16 image{code->Width(), code->Height(), {}};
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height);
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      const print::Colour c = code->At(x, y);
      // 65535 / 255 is exactly 257, so 0 stays 0 and 255 becomes 65535. Red alone suffices for a
      // black and white image.
      image.Pixels[static_cast<std::size_t>(y) * image.Width + x] =
          static_cast<std::uint16_t>(c.r * (std::numeric_limits<std::uint16_t>::max() / 255));
    }
  }
  return image;
}

}  // namespace qb::incoming_orders
