#include "internal/modules/print/render/barcode.h"

#include <fmt/format.h>
#include <zint.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "internal/modules/print/render/bounds.h"

namespace qb::print {
namespace {

// A symbol's modules: true is a dark module.
struct Modules {
  int columns = 0;
  int rows = 0;
  std::vector<bool> dark;

  bool At(int column, int row) const {
    return dark[static_cast<std::size_t>(row) * columns + column];
  }
};

// `level` becomes zint's option_1, which counts the levels the same way.
[[nodiscard]] Result<Modules> encode(int symbology, std::string_view data, QRErrorCorrection level) {
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
  if (symbol == nullptr) return Fail("out of memory");
  symbol->symbology = symbology;
  symbol->input_mode = UNICODE_MODE;
  if (symbology == BARCODE_QRCODE) symbol->option_1 = static_cast<int>(level);
  const int status = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size()));
  if (status >= ZINT_ERROR) return Fail(std::string(symbol->errtxt));
  Modules modules;
  modules.columns = symbol->width;
  modules.rows = symbol->rows;
  modules.dark.resize(static_cast<std::size_t>(modules.columns) * modules.rows);
  for (int row = 0; row < modules.rows; ++row) {
    for (int column = 0; column < modules.columns; ++column) {
      // zint packs eight modules per byte, the first in the lowest bit.
      modules.dark[static_cast<std::size_t>(row) * modules.columns + column] =
          (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1;
    }
  }
  return modules;
}

// EAN-13 takes 12 digits or 13 with the check digit; zint would also make
// EAN-8, add-ons or a zero-padded code from other input, none of which is
// the EAN-13 of the data.
[[nodiscard]] Status checkEAN13(std::string_view data) {
  if ((data.size() != 12 && data.size() != 13) ||
      !std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return Fail("EAN-13 data must be 12 or 13 digits");
  }
  return Ok();
}

// Scales the modules by the largest whole factor that fits, centred on white.
// A linear symbol's single row of modules spans the full height.
[[nodiscard]] Result<Image> scale(const Modules& modules, int width, int height, bool two_dimensional) {
  const int module_rows = two_dimensional ? modules.rows : 1;
  if (width < modules.columns || height < module_rows) {
    return Fail(fmt::format("{}x{} pixels is smaller than the symbol's {}x{} modules", width,
                            height, modules.columns, module_rows));
  }
  Result<Image> image = Image::New(width, height, kWhite);
  if (!image) return image;
  const int factor_x = width / modules.columns;
  const int factor_y = two_dimensional ? factor_x : height;
  const int left = (width - modules.columns * factor_x) / 2;
  const int top = two_dimensional ? (height - modules.rows * factor_y) / 2 : 0;
  Canvas canvas(*image);
  for (int row = 0; row < modules.rows; ++row) {
    for (int column = 0; column < modules.columns; ++column) {
      if (!modules.At(column, row)) continue;
      const int x = left + column * factor_x;
      const int y = two_dimensional ? top + row * factor_y : 0;
      canvas.Fill({x, y, x + factor_x, y + factor_y}, kBlack);
    }
  }
  return image;
}

}  // namespace

[[nodiscard]] Result<Image> generateBarcode(std::string_view type, std::string_view data, int width, int height,
                                            QRErrorCorrection level) {
  int symbology = 0;
  if (type == "qr") {
    symbology = BARCODE_QRCODE;
    width = height = std::min(width, height);
  } else if (type == "ean13") {
    symbology = BARCODE_EANX;
  } else if (type == "code128") {
    symbology = BARCODE_CODE128;
  } else {
    return Fail(fmt::format("unsupported barcode type: {}", type));
  }
  // Refused before the symbol or the image is made.
  if (Status bound = checkPixelCount("barcode", width, height); !bound) {
    return FailWrap(bound.error(), "scale barcode");
  }
  const std::string context = fmt::format("encode barcode ({})", type);
  if (symbology == BARCODE_EANX) {
    if (Status valid = checkEAN13(data); !valid) return FailWrap(valid.error(), context);
  }
  Result<Modules> modules = encode(symbology, data, level);
  if (!modules) return FailWrap(modules.error(), context);
  Result<Image> image = scale(*modules, width, height, symbology == BARCODE_QRCODE);
  if (!image) return FailWrap(image.error(), "scale barcode");
  return image;
}

}  // namespace qb::print
