#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/modules/print/labels/label_payload.h"

// What the Print Label screen's form means: the label document built from
// its values, the amount and date texts that document prints, and the checks
// run before a label is sent to the printer.
namespace qb::print_panels {

// The screen's three choices, with the numbers they have everywhere (the
// preview's input hash too).
enum class LabelMode : std::uint8_t { kProduct = 0, kMaterial = 1, kManual = 2, kAsset = 3 };
enum class BatchMode : std::uint8_t { kNone = 0, kExisting = 1, kNew = 2 };
enum class DateMode : std::uint8_t { kToday = 0, kCustom = 1 };

// The currency dropdown, in its order: the currencies a store may choose
// on the settings screen. Prices print with money::CurrencySymbol of the
// code, as every other screen and the receipts show them.
struct LabelCurrency {
  std::string_view code;
};
inline constexpr std::array<LabelCurrency, 7> kLabelCurrencies{
    {{"NGN"}, {"USD"}, {"EUR"}, {"GBP"}, {"KES"}, {"GHS"}, {"ZAR"}}};

// The barcode dropdown, in its order: the item and the document's value
// (empty for "None").
struct LabelBarcodeChoice {
  std::string_view item;
  std::string_view type;
};
inline constexpr std::array<LabelBarcodeChoice, 4> kLabelBarcodes{
    {{"None", ""}, {"Code 128", print::kBarcodeCode128}, {"EAN-13", print::kBarcodeEAN13}, {"QR", print::kBarcodeQR}}};

// The document value of a barcode dropdown index; empty for "None" and for
// an index outside the list.
std::string_view barcodeTypeAt(int index);

// The form as one frame saw it: texts untrimmed, dropdowns by index.
struct LabelFormValues {
  std::string productName;
  std::string price;
  std::string description;
  std::string barcodeValue;
  int currency = 0;
  int barcode = 0;
  bool showPrice = true;
  bool includePrintDate = true;
  DateMode dateMode = DateMode::kToday;
  int day = 1, month = 1, year = 2000;  // the custom date's steppers
  std::string batchNumber;              // of the chosen batch; empty without one
  std::vector<std::uint8_t> logo;
};

// The store's date at `now`, in the store's zone.
std::chrono::year_month_day storeDate(std::chrono::system_clock::time_point now);

// The label document of the form, or none when it has neither a product
// name nor a price. `today` is the store's date.
std::optional<print::LabelPayload> buildPayload(const LabelFormValues& form, std::chrono::year_month_day today);

// The print date as the label shows it, "dd-mm-yy": the store's date, or
// the custom date with its day lowered to the month's last.
std::string currentPrintDate(const LabelFormValues& form, std::chrono::year_month_day today);

// An amount as labels show it: two decimals, rounded half away from zero,
// the whole part grouped in thousands with ","; "1,250.00", "-3.50".
std::string formatNumber(double amount);

// The currency list's index of a code in any case and padding; 0 (NGN)
// for any other code.
int currencyIndexFromCode(std::string_view code);

// The barcode dropdown's index that suits a value: "None" when empty,
// EAN-13 for 12 or 13 ASCII digits, else Code 128.
int detectBarcodeType(std::string_view value);

// The price as a finite number, when the trimmed text is one in decimal or
// exponent notation that money::ReadShowableAmount takes: 1e300 would print
// as 301 digits.
std::optional<double> parsePrice(std::string_view text);

// Field key to message; empty when the form may print. Keys: "productName",
// "price", "barcode", "printer". `barcodeType` is the document value.
using FieldErrors = std::map<std::string, std::string, std::less<>>;
FieldErrors ValidateLabelForm(std::string_view productName, std::string_view price, bool priceRequired,
                              std::string_view barcodeType, std::string_view barcodeValue, bool hasPrinter);

// Why the value cannot be an EAN-13 barcode, or empty when it can; the
// check digit is not verified.
std::string ValidateEAN13(std::string_view value);

}  // namespace qb::print_panels
