#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/receipt/receipt_payload.h"

// What one label shows and how large it is printed. The label job stores both
// with the job; the renderer draws the label from them.
namespace qb::print {

// Which layout places the parts of a label: kLayoutColumn or
// kLayoutSideBySide. Only the exact side-by-side text selects that layout;
// anything else is drawn as a column.
using LayoutType = std::string;
inline constexpr std::string_view kLayoutColumn = "column";
inline constexpr std::string_view kLayoutSideBySide = "sidebyside";

// The symbology of a label's barcode; empty for none.
using BarcodeType = std::string;
inline constexpr std::string_view kBarcodeCode128 = "code128";
inline constexpr std::string_view kBarcodeEAN13 = "ean13";
inline constexpr std::string_view kBarcodeQR = "qr";

// The physical label.
struct LabelSpec {
  double WidthMM = 0;
  double HeightMM = 0;
  int DPI = 0;  // printer resolution; 0 or less stands for 203
  LayoutType Layout{};

  friend bool operator==(const LabelSpec&, const LabelSpec&) = default;
};

// The content of one label.
struct LabelPayload {
  qb::print::Attribution Attribution{};  // stored with the job, never drawn
  std::string ProductName{};
  std::string Price{};  // printed as given; the caller formats it
  std::string Description{};
  std::vector<std::uint8_t> LogoImage{};  // an encoded image; empty for none
  qb::print::BarcodeType BarcodeType{};
  std::string BarcodeData{};  // also printed under linear barcodes
  std::string BatchNumber{};
  std::string PrintDate{};  // printed unchanged

  friend bool operator==(const LabelPayload&, const LabelPayload&) = default;
};

}  // namespace qb::print
