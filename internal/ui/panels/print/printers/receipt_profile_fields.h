#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/print/receipt_config.h"
#include "internal/ui/components/inputs/text_field.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::print_panels {

// The three texts a receipt profile is parsed from, as typed.
struct ReceiptFieldTexts {
  std::string width;
  std::string dpi;
  std::string margin;
};

// The receipt profile section of a printer form: printable width,
// resolution and side margin. Enter in them does nothing.
struct ReceiptProfileFields {
  components::TextField width;
  components::TextField dpi;
  components::TextField margin;

  ReceiptProfileFields();
  // The fields show the profile: the effective width and the margin in
  // their shortest decimal form, the resolution as an integer.
  void Fill(const print::ReceiptConfig& config);
  ReceiptFieldTexts Texts() const;
  // One under the other, 8 dp apart.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
};

// The profile the texts stand for: paper 80 mm and logo 15 mm always; the
// first text out of bounds fails with its message for staff.
[[nodiscard]] Result<print::ReceiptConfig> receiptFormConfig(std::string_view width, std::string_view dpi,
                                                             std::string_view margin);

// The shortest text that reads back as the same number ("72", "47.5").
std::string ShortestDecimal(double value);

// Strict readings of a whole trimmed text: a decimal number (also NaN and
// Inf, as staff may type them) and a decimal integer with an optional sign.
std::optional<double> ParseDecimal(std::string_view text);
std::optional<int> ParseInteger(std::string_view text);

}  // namespace qb::print_panels
