#pragma once

#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/render/image.h"

namespace qb::print {

// A QR code's error correction level: how much of the symbol may be lost and
// still read back.
enum class QRErrorCorrection : int { kL = 1, kM = 2, kQ = 3, kH = 4 };

// A barcode of exactly width × height pixels, black modules on white:
//   "qr"      QR code, error correction level `level` (M unless asked), the
//             encoding modes chosen
//             from the data; square, both sides the smaller of width and
//             height;
//   "ean13"   EAN-13 of 12 digits (the check digit is added) or 13 digits
//             (the check digit is verified);
//   "code128" Code 128.
// Modules are scaled by a whole factor and the symbol centred. Errors:
// "unsupported barcode type: <type>" for any other type ("QR" too),
// "encode barcode (<type>): <cause>" when the symbology cannot encode the
// data, "scale barcode: <cause>" when the size is smaller than the symbol's
// modules or the image would exceed kMaxCanvasPixels. `level` applies to
// "qr" only.
[[nodiscard]] Result<Image> generateBarcode(std::string_view type, std::string_view data, int width, int height,
                                            QRErrorCorrection level = QRErrorCorrection::kM);

}  // namespace qb::print
