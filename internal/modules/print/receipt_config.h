#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/receipt/receipt_payload.h"

namespace qb::print {

// A receipt printer's profile. Stored per printer in the settings table under
// "receipt_printer:" and the printer's local ID, as a JSON object keyed by the
// field names.
struct ReceiptConfig {
  double PaperWidthMM = 0;
  double PrintableWidthMM = 0;  // 0 or less stands for the paper width
  int DPI = 0;
  double MarginMM = 0;
  double LogoMaxHeightMM = 0;

  // PrintableWidthMM when above 0, else PaperWidthMM.
  double EffectiveWidthMM() const;

  friend bool operator==(const ReceiptConfig&, const ReceiptConfig&) = default;
};

// The settings key of a printer's profile.
std::string ReceiptConfigKey(std::string_view printer_id);

// The stored JSON form: {"PaperWidthMM":80,"PrintableWidthMM":72,"DPI":300,...}.
std::string EncodeReceiptConfig(const ReceiptConfig& config);
// Reads a stored profile: key names match without regard to case, other keys
// are ignored and a missing key leaves its field 0.
[[nodiscard]] Result<ReceiptConfig> DecodeReceiptConfig(std::string_view json);

// The bounds every profile, and every document together with the profile it
// is printed with, must meet; the first failure in this order:
// "invalid receipt logo height" (finite, at most 50 mm), "invalid receipt
// paper width, resolution or margins" (both widths finite, the effective one
// 30 to 112 mm, 150 to 600 dpi, a finite margin from 0 to a quarter of the
// effective width), "receipt exceeds 1000 items;
// split the document", "receipt content exceeds 256 KB; split the document".
[[nodiscard]] Status validateReceiptBounds(const ReceiptConfig& config, const ReceiptPayload& document);

}  // namespace qb::print
