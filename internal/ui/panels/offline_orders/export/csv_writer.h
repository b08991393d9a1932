#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// CSV that any spreadsheet or CSV reader takes back field for field, with
// nothing in it a spreadsheet would run.
namespace qb::offline_orders_panel {

// Rows built in memory: fields joined by commas, each line ended by a line
// feed alone. A field that begins with "=", "+", "-", "@", a tab or a CR, and
// is not a plain decimal number ("-5.00" stays a number), is written after an
// apostrophe, which spreadsheets take as "this is text", so that text from a
// sale is never run as a formula. A field is then quoted only when it holds a
// comma, a quote, a CR or an LF, begins with white space, or is exactly \.
// (which some readers take as the end of the data); a quote inside is
// written twice.
class CsvWriter {
 public:
  void Row(std::initializer_list<std::string_view> fields);

  std::string Take() { return std::move(out_); }

 private:
  void Field(std::string_view field);

  std::string out_;
};

}  // namespace qb::offline_orders_panel
