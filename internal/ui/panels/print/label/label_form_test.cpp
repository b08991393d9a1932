/*
 * Pins down the label form's rules with tables of inputs and expected results: amount and date
 * texts, index lookups, validation messages and the finished document. The store-date test stands
 * apart, since it changes the process-wide store clock and sets it to UTC at the end. The document
 * test reuses one form and alters it step by step, so its later checks rest on earlier edits.
 */
#include "internal/ui/panels/print/label/label_form.h"

#include <gtest/gtest.h>

#include "internal/storetime/storetime.h"

namespace qb::print_panels {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 0.994 and 0.996 sit on either side of the half cent, and 999.999 checks that the carry from
// cents reaches the whole part before the thousands are grouped. -0.004 keeps its sign although
// its digits round to zero.
TEST(LabelFormTest, FormatNumberRoundsGroupsAndSigns) {
  const struct {
    double amount;
    const char* text;
  } cases[] = {
      {0, "0.00"},
      {0.5, "0.50"},
      {0.006, "0.01"},
      {0.994, "0.99"},
      {0.996, "1.00"},
      {999.999, "1,000.00"},
      {1250, "1,250.00"},
      {12.5, "12.50"},
      {100, "100.00"},
      {999, "999.00"},
      {1000, "1,000.00"},
      {123456.78, "123,456.78"},
      {1234567, "1,234,567.00"},
      {-3.5, "-3.50"},
      {-1234.567, "-1,234.57"},
      {-0.004, "-0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatNumber(c.amount), c.text) << c.amount;
}

TEST(LabelFormTest, PrintDateIsTheStoreDateOrTheCustomDateWithinItsMonth) {
  const year_month_day today{2027y, March, 5d};
  LabelFormValues form;
  EXPECT_EQ(currentPrintDate(form, today), "05-03-27") << "today's date";
  form.dateMode = DateMode::kCustom;
  // The leap rule shows in the two century years: 2100 isn't a leap year, so the 29th drops to the
  // 28th, while 2000 is one and keeps it. Both print "00", as the year text has two digits.
  const struct {
    int day, month, year;
    const char* text;
  } cases[] = {
      {31, 4, 2027, "30-04-27"}, {31, 2, 2028, "29-02-28"},  {30, 2, 2027, "28-02-27"}, {29, 2, 2100, "28-02-00"},
      {29, 2, 2000, "29-02-00"}, {31, 12, 2031, "31-12-31"}, {1, 1, 2030, "01-01-30"},
  };
  for (const auto& c : cases) {
    form.day = c.day;
    form.month = c.month;
    form.year = c.year;
    EXPECT_EQ(currentPrintDate(form, today), c.text) << c.day << "/" << c.month << "/" << c.year;
  }
}

TEST(LabelFormTest, StoreDateIsTheDateInTheStoreZone) {
  storetime::StoreClock& process = storetime::Process();
  ASSERT_TRUE(process.SetLocation("Pacific/Kiritimati"));  // UTC+14
  const sys_days utcDay{2027y / March / 31d};
  // 11:00 UTC plus 14 hours is 01:00 on the next day, so the date moves to 1 April.
  EXPECT_EQ(storeDate(utcDay + 11h), (year_month_day{2027y, April, 1d}));
  ASSERT_TRUE(process.SetLocation("America/Adak"));  // UTC-9 in summer
  // 08:00 UTC less 9 hours is 23:00 on the day before, so the date moves back to 30 March.
  EXPECT_EQ(storeDate(utcDay + 8h), (year_month_day{2027y, March, 30d}));
  // The clock is shared by the whole process, so a zone left set here would carry over to later
  // tests.
  ASSERT_TRUE(process.SetLocation("UTC"));
}

TEST(LabelFormTest, CurrencyCodesInAnyCase) {
  // The last three codes share index 0 with NGN because an unknown code falls back to the first
  // currency; the inner space of "US D" isn't trimmed.
  const struct {
    const char* code;
    int index;
  } cases[] = {{"NGN", 0}, {"usd", 1}, {" Eur ", 2}, {"gbp", 3}, {"kes", 4}, {"GHS", 5},
               {"zar", 6}, {"", 0},     {"JPY", 0},     {"US D", 0}};
  for (const auto& c : cases) EXPECT_EQ(currencyIndexFromCode(c.code), c.index) << c.code;
}

// Index 2 needs 12 or 13 bytes after trimming and ASCII digits throughout; 11 or 14 digits, or one
// letter among 12 characters, give index 1.
TEST(LabelFormTest, BarcodeTypeByLengthAndCharacters) {
  const struct {
    const char* value;
    int type;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"123456789012", 2},
      {"1234567890128", 2},
      {" 1234567890128 ", 2},
      {"12345678901", 1},
      {"12345678901234", 1},
      {"12345678901A", 1},
      {"ABC-123", 1},
      {"\u0661\u0662\u0663\u0664\u0665\u0666", 1},  // 12 bytes, not ASCII digits
  };
  for (const auto& c : cases) EXPECT_EQ(detectBarcodeType(c.value), c.type) << c.value;
}

TEST(LabelFormTest, ValidationByFieldAndNotation) {
  // "12abc" is wrong whether or not a price is required, while an empty price is wrong only when
  // it is. 999999999999999 passes and 1e15, one more, is refused, which marks the upper limit of a
  // showable amount. The last row breaks all four fields at once to show that no check hides
  // another.
  const struct {
    const char* name;
    const char* price;
    bool required;
    const char* barcodeType;
    const char* barcode;
    bool printer;
    FieldErrors errors;
  } cases[] = {
      {"Honey", "1250", true, "", "", true, {}},
      {"  ", "1250", true, "", "", true, {{"productName", "Product name is required"}}},
      {"Honey", " ", true, "", "", true, {{"price", "Price is required"}}},
      {"Honey", "", false, "", "", true, {}},
      {"Honey", "12abc", false, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "12abc", true, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "12,50", true, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "1.5e3", true, "", "", true, {}},
      {"Honey", "+12.5", true, "", "", true, {}},
      {"Honey", "-2", true, "", "", true, {}},
      {"Honey", ".5", true, "", "", true, {}},
      {"Honey", "5.", true, "", "", true, {}},
      {"Honey", "1E-2", true, "", "", true, {}},
      {"Honey", "Inf", false, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "-infinity", true, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "NaN", true, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "1e400", true, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "1e300", true, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "1e15", true, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "999999999999999", true, "", "", true, {}},
      {"Honey", "0x10", true, "", "", true, {{"price", "Invalid price"}}},
      {"Honey", "1250", true, "ean13", "12345678901", true, {{"barcode", "EAN-13 requires 12 or 13 digits"}}},
      {"Honey", "1250", true, "ean13", "12345678901A", true, {{"barcode", "EAN-13 must contain only digits"}}},
      {"Honey", "1250", true, "ean13", "", true, {}},
      {"Honey", "1250", true, "code128", "x", true, {}},
      {"Honey", "1250", true, "qr", "anything at all", true, {}},
      {"Honey", "1250", true, "", "", false, {{"printer", "No printers configured"}}},
      {"",
       "",
       true,
       "ean13",
       "1",
       false,
       {{"productName", "Product name is required"},
        {"price", "Price is required"},
        {"barcode", "EAN-13 requires 12 or 13 digits"},
        {"printer", "No printers configured"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateLabelForm(c.name, c.price, c.required, c.barcodeType, c.barcode, c.printer), c.errors)
        << c.name << " / " << c.price << " / " << c.barcode;
  }
}

// Differs from detectBarcodeType on the Arabic-Indic digits: the same 12 bytes pass here but
// aren't suggested as EAN-13 there.
TEST(LabelFormTest, EAN13LengthIsInBytesAndDigitsAreAnyDecimalDigits) {
  const struct {
    const char* value;
    const char* message;
  } cases[] = {
      {"123456789012", ""},
      {"1234567890128", ""},
      {" 123456789012 ", ""},
      {"12345678901", "EAN-13 requires 12 or 13 digits"},
      {"12345678901234", "EAN-13 requires 12 or 13 digits"},
      {"12345 678901", "EAN-13 must contain only digits"},
      {"\u0661\u0662\u0663\u0664\u0665\u0666", ""},  // six Arabic-Indic digits in 12 bytes
      {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9", "EAN-13 must contain only digits"},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidateEAN13(c.value), c.message) << c.value;
}

TEST(LabelFormTest, TheDocumentCarriesWhatTheFormSays) {
  const year_month_day today{2027y, March, 5d};
  LabelFormValues form{.productName = "  Honey  ",
                       .price = " 1250 ",
                       .description = " Raw ",
                       .barcodeValue = " 123456789012 ",
                       .currency = 1,
                       .barcode = 2,
                       .batchNumber = "B-7",
                       .logo = {1, 2, 3}};
  auto payload = buildPayload(form, today);
  ASSERT_TRUE(payload);
  // PrintDate comes from `today` because the form's dateMode is left at its default.
  EXPECT_EQ(*payload, (print::LabelPayload{.ProductName = "Honey",
                                           .Price = "$1,250.00",
                                           .Description = "Raw",
                                           .LogoImage = {1, 2, 3},
                                           .BarcodeType = "ean13",
                                           .BarcodeData = "123456789012",
                                           .BatchNumber = "B-7",
                                           .PrintDate = "05-03-27"}));

  form.showPrice = false;
  form.includePrintDate = false;
  form.barcode = 0;
  payload = buildPayload(form, today);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->Price, "");
  EXPECT_EQ(payload->PrintDate, "");
  EXPECT_EQ(payload->BarcodeType, "");
  EXPECT_EQ(payload->BarcodeData, "");

  form.showPrice = true;
  // Currency 9 lies outside the list and gets the naira sign of index 0. "about 3" isn't a number,
  // so it passes through without a symbol even though currency 1 is set.
  const struct {
    const char* price;
    int currency;
    const char* shown;
  } prices[] = {{"12.5", 0, "\u20a612.50"}, {"3", 3, "\u00a33.00"},    {"3", 2, "\u20ac3.00"},
                {"3", 4, "KSh3.00"},        {"3", 5, "\u20b53.00"},    {"3", 6, "R3.00"},
                {"3", 9, "\u20a63.00"},     {"about 3", 1, "about 3"}, {"", 1, ""}};
  for (const auto& p : prices) {
    form.price = p.price;
    form.currency = p.currency;
    // The result can be dereferenced for the empty price too, as the product name is still set.
    EXPECT_EQ(buildPayload(form, today)->Price, p.shown) << p.price;
  }

  form.productName = " ";
  form.price = "";
  EXPECT_EQ(buildPayload(form, today), std::nullopt) << "neither name nor price";
  form.price = "5";
  EXPECT_TRUE(buildPayload(form, today)) << "a price alone makes a document";
}

}  // namespace
}  // namespace qb::print_panels
