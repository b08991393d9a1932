/*
 * Turns the three receipt settings typed as text into a checked receipt config, and a config back
 * into text. Fill loads the editors, Layout draws them and Texts hands out what they hold;
 * receiptFormConfig trims and parses such strings and checks them in the order width, resolution,
 * margin, so only the first bad one is reported. The parsers accept a value only when the whole
 * text is a number.
 */
#include "internal/ui/panels/print/printers/receipt_profile_fields.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "internal/base/text.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::print_panels {

namespace {

constexpr double kPaperWidthMM = 80;
constexpr double kLogoMaxHeightMM = 15;

// A leading "+" is a sign staff may type; from_chars takes only "-".
std::string_view withoutPlus(std::string_view text) {
  // "+5" becomes "5", while "+-5" keeps its plus and so fails to parse instead of passing as -5. A
  // lone "+" is kept and fails too.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  return text;
}

}  // namespace

std::optional<double> ParseDecimal(std::string_view text) {
  text = withoutPlus(text);
  double value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // from_chars stops at the first character it can't use, so comparing at with end is what rejects
  // "72mm" or "72,5".
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return value;
}

std::optional<int> ParseInteger(std::string_view text) {
  text = withoutPlus(text);
  int value = 0;
  const char* end = text.data() + text.size();
  auto [at, ec] = std::from_chars(text.data(), end, value);
  // "300.5" stops at the point and is refused, not truncated; a number too large for int sets ec.
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return value;
}

std::string ShortestDecimal(double value) { return fmt::format("{}", value); }

Result<print::ReceiptConfig> receiptFormConfig(std::string_view width, std::string_view dpi,
                                               std::string_view margin) {
  const std::optional<double> printable = ParseDecimal(TrimSpace(width));
  // from_chars also reads "nan", which passes both range tests because its comparisons are false;
  // isfinite stops it.
  if (!printable || !std::isfinite(*printable) || *printable < 30 || *printable > 112) {
    return Fail("receipt printable width must be 30\u2013112 mm");
  }
  const std::optional<int> resolution = ParseInteger(TrimSpace(dpi));
  if (!resolution || *resolution < 150 || *resolution > 600) {
    return Fail("receipt resolution must be 150\u2013600 DPI");
  }
  const std::optional<double> side = ParseDecimal(TrimSpace(margin));
  // The upper limit depends on the width accepted above, so width must be checked first: 72 mm
  // allows margins up to 18 mm, 48 mm up to 12.
  if (!side || !std::isfinite(*side) || *side < 0.5 || *side > *printable / 4) {
    return Fail("receipt margin must be 0.5 mm to one quarter of printable width");
  }
  // Paper width and logo height are not form fields; each config built here gets the constants.
  return print::ReceiptConfig{.PaperWidthMM = kPaperWidthMM,
                              .PrintableWidthMM = *printable,
                              .DPI = *resolution,
                              .MarginMM = *side,
                              .LogoMaxHeightMM = kLogoMaxHeightMM};
}

ReceiptProfileFields::ReceiptProfileFields() {
  width.Label = "Receipt printable width (mm)";
  width.Hint = "72 for 80mm roll; 48 for 58mm roll";
  dpi.Label = "Receipt resolution (DPI)";
  dpi.Hint = "203 or 300 \u2014 match printer";
  margin.Label = "Receipt side margin (mm)";
  margin.Hint = "3";
  for (components::TextField* field : {&width, &dpi, &margin}) field->Editor.SetSingleLine(true);
}

void ReceiptProfileFields::Fill(const print::ReceiptConfig& config) {
  // Shows the effective width, not the stored PrintableWidthMM, so saving the form unchanged
  // submits the effective one.
  width.Editor.SetText(ShortestDecimal(config.EffectiveWidthMM()));
  dpi.Editor.SetText(fmt::format("{}", config.DPI));
  margin.Editor.SetText(ShortestDecimal(config.MarginMM));
}

ReceiptFieldTexts ReceiptProfileFields::Texts() const { return {width.Text(), dpi.Text(), margin.Text()}; }

toolkit::Dimensions ReceiptProfileFields::Layout(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Adds the gap below a row; the margin row is last and goes without it.
  auto spaced = [&](components::TextField& f) {
    return [&f, &theme](toolkit::Context& c) {
      return toolkit::Inset{.bottom = 8}.Layout(c, [&](toolkit::Context& in) { return f.Layout(in, theme); });
    };
  };
  auto widthRow = spaced(width);
  auto dpiRow = spaced(dpi);
  auto marginRow = [&](toolkit::Context& c) { return margin.Layout(c, theme); };
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
      ctx, {toolkit::Rigid(widthRow), toolkit::Rigid(dpiRow), toolkit::Rigid(marginRow)});
}

}  // namespace qb::print_panels
