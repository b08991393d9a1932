/*
 * Holds the rules that turn form values into a printable label document, and the checks on a form
 * before printing. Building trims the typed texts, formats a readable price with its currency
 * symbol, and fills the barcode and date parts only when they're chosen. Validation runs
 * separately but shares the price parser, so both agree on what counts as a number. The builder
 * takes the store's date as an argument and doesn't read the clock.
 */
#include "internal/ui/panels/print/label/label_form.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "internal/base/text.h"
#include "internal/money/amount_bound.h"
#include "internal/money/currency.h"
#include "internal/money/grouping.h"
#include "internal/storetime/storetime.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::print_panels {

namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

std::string dateText(year_month_day date) {
  return fmt::format("{:02}-{:02}-{:02}", static_cast<unsigned>(date.day()), static_cast<unsigned>(date.month()),
                     static_cast<int>(date.year()) % 100);
}

bool asciiDigits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

year_month_day storeDate(std::chrono::system_clock::time_point now) {
  return year_month_day{std::chrono::floor<std::chrono::days>(storetime::In(now).LocalTime())};
}

std::string_view barcodeTypeAt(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= kLabelBarcodes.size()) return {};
  return kLabelBarcodes[static_cast<std::size_t>(index)].type;
}

std::optional<double> parsePrice(std::string_view text) {
  std::string_view number = utf8::TrimWhiteSpace(text);
  // from_chars takes no leading "+", which the usual float syntax allows.
  if (number.starts_with('+') && !number.starts_with("+-")) number.remove_prefix(1);
  if (number.empty() || !money::ReadShowableAmount(number)) return std::nullopt;
  double value = 0;
  const auto [end, failed] = std::from_chars(number.data(), number.data() + number.size(), value);
  // from_chars alone would read 12 from "12,50"; the end check refuses a text that is only partly
  // read.
  if (failed != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string formatNumber(double amount) {
  const double magnitude = std::abs(amount);
  double whole = std::floor(magnitude);
  double cents = std::round((magnitude - whole) * 100);
  // Rounding can carry into the whole part: 999.999 gives whole 999 and round(99.9) = 100 cents,
  // which becomes 1000 and 0, printed as "1,000.00".
  if (cents >= 100) {
    whole += 1;
    cents = 0;
  }
  std::string text = money::GroupThousands(fmt::format("{:.0f}", whole));
  text += fmt::format(".{:02.0f}", cents);
  // The sign comes from the unrounded amount, so -0.004 prints as "-0.00".
  return amount < 0 ? "-" + text : text;
}

int currencyIndexFromCode(std::string_view code) {
  const std::string wanted = AsciiUpper(utf8::TrimWhiteSpace(code));
  const auto found = std::ranges::find(kLabelCurrencies, wanted, &LabelCurrency::code);
  return found == kLabelCurrencies.end() ? 0 : static_cast<int>(found - kLabelCurrencies.begin());
}

// Returns positions in kLabelBarcodes, so reordering that list means changing these numbers. The
// length is in bytes; the digit test then rejects multi-byte digits that happen to add up to 12.
int detectBarcodeType(std::string_view value) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(value);
  if (trimmed.empty()) return 0;
  if (trimmed.size() != 12 && trimmed.size() != 13) return 1;
  return asciiDigits(trimmed) ? 2 : 1;
}

std::string currentPrintDate(const LabelFormValues& form, year_month_day today) {
  if (form.dateMode == DateMode::kToday) return dateText(today);
  const auto y = year{form.year};
  const auto m = month{static_cast<unsigned>(form.month)};
  // The day is lowered to the month's end: 31 April 2027 becomes 30, and 29 February 2100 becomes
  // 28. The month must be 1 to 12, as chrono gives no defined last day otherwise.
  const day last = std::chrono::year_month_day_last{y, std::chrono::month_day_last{m}}.day();
  const day d = std::min(day{static_cast<unsigned>(form.day)}, last);
  return dateText(year_month_day{y, m, d});
}

std::optional<print::LabelPayload> buildPayload(const LabelFormValues& form, year_month_day today) {
  const std::string_view name = utf8::TrimWhiteSpace(form.productName);
  const std::string_view price = utf8::TrimWhiteSpace(form.price);
  // The price counts here even when showPrice is off, so a hidden price still yields a document.
  if (name.empty() && price.empty()) return std::nullopt;

  std::string priceText(price);
  // A price that doesn't parse is kept as typed, without a symbol. A currency index outside the
  // list uses the first entry.
  if (std::optional<double> amount = parsePrice(price)) {
    const bool listed = form.currency >= 0 && static_cast<std::size_t>(form.currency) < kLabelCurrencies.size();
    priceText = money::CurrencySymbol(kLabelCurrencies[listed ? static_cast<std::size_t>(form.currency) : 0].code) +
                formatNumber(*amount);
  }
  print::LabelPayload payload;
  payload.ProductName = std::string(name);
  payload.Description = std::string(utf8::TrimWhiteSpace(form.description));
  payload.LogoImage = form.logo;
  if (form.showPrice) payload.Price = std::move(priceText);
  if (std::string_view type = barcodeTypeAt(form.barcode); !type.empty()) {
    payload.BarcodeType = std::string(type);
    payload.BarcodeData = std::string(utf8::TrimWhiteSpace(form.barcodeValue));
  }
  payload.BatchNumber = form.batchNumber;
  if (form.includePrintDate) payload.PrintDate = currentPrintDate(form, today);
  return payload;
}

FieldErrors ValidateLabelForm(std::string_view productName, std::string_view price, bool priceRequired,
                              std::string_view barcodeType, std::string_view barcodeValue, bool hasPrinter) {
  // Fields are checked independently, so one call can report several. The two price messages can't
  // collide: one needs an empty trimmed price, the other a non-empty one.
  FieldErrors errors;
  if (utf8::TrimWhiteSpace(productName).empty()) errors["productName"] = "Product name is required";
  const std::string_view trimmedPrice = utf8::TrimWhiteSpace(price);
  if (priceRequired && trimmedPrice.empty()) errors["price"] = "Price is required";
  if (!trimmedPrice.empty() && !parsePrice(trimmedPrice)) errors["price"] = "Invalid price";
  if (barcodeType == print::kBarcodeEAN13 && !barcodeValue.empty()) {
    if (std::string problem = ValidateEAN13(barcodeValue); !problem.empty()) errors["barcode"] = std::move(problem);
  }
  if (!hasPrinter) errors["printer"] = "No printers configured";
  return errors;
}

std::string ValidateEAN13(std::string_view value) {
  const std::string_view trimmed = utf8::TrimWhiteSpace(value);
  if (trimmed.size() != 12 && trimmed.size() != 13) return "EAN-13 requires 12 or 13 digits";
  // The loop has no step of its own because NextRune advances i past each character. Length is
  // counted in bytes above but digits here by character, so six two-byte decimal digits pass.
  for (std::size_t i = 0; i < trimmed.size();) {
    if (!u_isdigit(static_cast<UChar32>(utf8::NextRune(trimmed, i)))) return "EAN-13 must contain only digits";
  }
  return "";
}

}  // namespace qb::print_panels
