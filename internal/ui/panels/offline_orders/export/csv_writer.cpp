/*
 * Builds CSV text in memory: Row puts the commas and the line feed, and Field settles how each
 * text is written before appending it to out_.
 */
#include "internal/ui/panels/offline_orders/export/csv_writer.h"

#include "internal/decimal/decimal.h"
#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::offline_orders_panel {
namespace {

// What a spreadsheet would read as the start of a formula.
bool StartsLikeFormula(std::string_view field) {
  if (field.empty() || std::string_view("=+-@\t\r").find(field.front()) == std::string_view::npos) return false;
  return !decimal::IsPlainDecimal(field);
}

bool NeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return utf8::IsWhiteSpace(utf8::DecodeRune(field, 0).value);
}

}  // namespace

void CsvWriter::Row(std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    if (!first) out_ += ',';
    first = false;
    Field(field);
  }
  out_ += '\n';
}

void CsvWriter::Field(std::string_view text) {
  // The apostrophe goes on first, and the quoting test then sees the text as it will be written.
  // "\r=1" gets both; a leading tab ends up behind the apostrophe, no longer counts as leading
  // white space and needs no quotes.
  const std::string field = StartsLikeFormula(text) ? "'" + std::string(text) : std::string(text);
  if (!NeedsQuotes(field)) {
    out_ += field;
    return;
  }
  out_ += '"';
  for (char c : field) {
    if (c == '"') out_ += '"';
    out_ += c;
  }
  out_ += '"';
}

}  // namespace qb::offline_orders_panel
