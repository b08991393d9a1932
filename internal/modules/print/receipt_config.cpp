/*
 * Turns a receipt profile into its stored JSON and back, and checks a profile together with a
 * document against fixed limits. Decoding looks only at types: a DPI of 0 decodes and is refused
 * by validateReceiptBounds alone. Encoding checks nothing, so a profile should pass the bounds
 * before it is stored.
 */
#include "internal/modules/print/receipt_config.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "internal/base/text.h"
#include "internal/modules/print/receipt/receipt_json.h"

namespace qb::print {
namespace {

constexpr double kMaxLogoHeightMM = 50;
constexpr double kMinWidthMM = 30;
constexpr double kMaxWidthMM = 112;
constexpr int kMinDPI = 150;
constexpr int kMaxDPI = 600;
constexpr std::size_t kMaxLineItems = 1000;
constexpr std::size_t kMaxDocumentBytes = 256 * 1024;

// Shortest text that reads back as the same number: 80, 72.5.
std::string Number(double value) { return fmt::format("{}", value); }

// A null value leaves out untouched, so in a profile it acts like a missing key. ReadInteger does
// the same.
[[nodiscard]] Status ReadNumber(const nlohmann::ordered_json& value, std::string_view key, double& out) {
  if (value.is_null()) return Ok();
  if (!value.is_number()) return Fail(fmt::format("receipt profile: {} is not a number", key));
  out = value.get<double>();
  return Ok();
}

// Takes JSON integers only: 300.5 and 300.0 are both refused.
[[nodiscard]] Status ReadInteger(const nlohmann::ordered_json& value, std::string_view key, int& out) {
  if (value.is_null()) return Ok();
  if (!value.is_number_integer()) return Fail(fmt::format("receipt profile: {} is not an integer", key));
  // A value may be held as unsigned 64-bit, where reading it as signed could wrap. Each kind is
  // compared in its own type before the narrowing to int.
  if (value.is_number_unsigned() ? value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)
                                 : (value.get<std::int64_t>() > INT32_MAX || value.get<std::int64_t>() < INT32_MIN)) {
    return Fail(fmt::format("receipt profile: {} is out of range", key));
  }
  out = value.get<int>();
  return Ok();
}

}  // namespace

double ReceiptConfig::EffectiveWidthMM() const { return PrintableWidthMM > 0 ? PrintableWidthMM : PaperWidthMM; }

std::string ReceiptConfigKey(std::string_view printer_id) { return fmt::format("receipt_printer:{}", printer_id); }

std::string EncodeReceiptConfig(const ReceiptConfig& config) {
  // Doubled braces are fmt's escape for a literal one. All values are numbers, so no JSON escaping
  // is needed.
  return fmt::format(R"({{"PaperWidthMM":{},"PrintableWidthMM":{},"DPI":{},"MarginMM":{},"LogoMaxHeightMM":{}}})",
                     Number(config.PaperWidthMM), Number(config.PrintableWidthMM), config.DPI,
                     Number(config.MarginMM), Number(config.LogoMaxHeightMM));
}

[[nodiscard]] Result<ReceiptConfig> DecodeReceiptConfig(std::string_view json) {
  // The false argument makes a syntax error come back as a discarded value instead of an
  // exception.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(json, nullptr, false);
  if (doc.is_discarded()) return Fail("receipt profile: invalid JSON");
  if (!doc.is_object()) return Fail("receipt profile: not a JSON object");
  ReceiptConfig config;
  // Keys that differ only in case are separate entries read in document order, so the later one
  // wins: {"DPI":300,"dpi":203} gives 203.
  for (const auto& [key, value] : doc.items()) {
    Status read = Ok();
    if (AsciiEqualFold(key, "PaperWidthMM")) {
      read = ReadNumber(value, "PaperWidthMM", config.PaperWidthMM);
    } else if (AsciiEqualFold(key, "PrintableWidthMM")) {
      read = ReadNumber(value, "PrintableWidthMM", config.PrintableWidthMM);
    } else if (AsciiEqualFold(key, "DPI")) {
      read = ReadInteger(value, "DPI", config.DPI);
    } else if (AsciiEqualFold(key, "MarginMM")) {
      read = ReadNumber(value, "MarginMM", config.MarginMM);
    } else if (AsciiEqualFold(key, "LogoMaxHeightMM")) {
      read = ReadNumber(value, "LogoMaxHeightMM", config.LogoMaxHeightMM);
    }
    if (!read) return Fail(read.error());
  }
  return config;
}

[[nodiscard]] Status validateReceiptBounds(const ReceiptConfig& config, const ReceiptPayload& document) {
  // Zero and negative heights pass. NaN needs the finite test, since it compares false with the
  // limit.
  if (!std::isfinite(config.LogoMaxHeightMM) || config.LogoMaxHeightMM > kMaxLogoHeightMM) {
    return Fail("invalid receipt logo height");
  }
  const double width = config.EffectiveWidthMM();
  // Both widths, not only the one in effect: JSON has no form for NaN or an
  // infinity, so such a profile would be stored unreadable.
  const bool width_ok = std::isfinite(config.PaperWidthMM) && std::isfinite(config.PrintableWidthMM) &&
                        width >= kMinWidthMM && width <= kMaxWidthMM;
  const bool dpi_ok = config.DPI >= kMinDPI && config.DPI <= kMaxDPI;
  // Measured against the effective width: 72 mm allows a margin of up to 18 mm.
  const bool margin_ok = std::isfinite(config.MarginMM) && config.MarginMM >= 0 && config.MarginMM <= width / 4;
  if (!width_ok || !dpi_ok || !margin_ok) return Fail("invalid receipt paper width, resolution or margins");
  if (document.LineItems.size() > kMaxLineItems) return Fail("receipt exceeds 1000 items; split the document");
  // Builds the whole JSON text to measure it, so it runs after the cheap checks. Keys, quotes and
  // escapes count too.
  if (ToJSON(document).size() > kMaxDocumentBytes) return Fail("receipt content exceeds 256 KB; split the document");
  return Ok();
}

}  // namespace qb::print
