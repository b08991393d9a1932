#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// CSV that any spreadsheet or CSV reader takes back field for field.
namespace qb::checkout_panel {

// Rows built in memory: fields joined by commas, each line ended by a line
// feed alone. A field is quoted only when it holds a comma, a quote, a CR or
// an LF, begins with white space, or is exactly \. (which some readers take
// as the end of the data); a quote inside is written twice.
class CsvWriter {
 public:
  void Row(std::initializer_list<std::string_view> fields);

  std::string Take() { return std::move(out_); }

 private:
  void Field(std::string_view field);

  std::string out_;
};

}  // namespace qb::checkout_panel
