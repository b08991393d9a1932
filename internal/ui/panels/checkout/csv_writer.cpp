/*
 * Appends CSV rows to one string: Row places the separators and line end, while Field writes a
 * value bare or quoted as NeedsQuotes decides.
 */
#include "internal/ui/panels/checkout/csv_writer.h"

#include "internal/utf8/utf8.h"
#include "internal/utf8/white_space.h"

namespace qb::checkout_panel {
namespace {

bool NeedsQuotes(std::string_view field) {
  if (field.empty()) return false;
  if (field == "\\.") return true;
  if (field.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  // Only the first rune is tested, so a trailing space stays bare; the empty check above
  // guarantees a rune to decode.
  return utf8::IsWhiteSpace(utf8::DecodeRune(field, 0).value);
}

}  // namespace

void CsvWriter::Row(std::initializer_list<std::string_view> fields) {
  bool first = true;
  for (std::string_view field : fields) {
    // A flag, because out_ may already hold earlier rows and an empty first field leaves no trace
    // in it.
    if (!first) out_ += ',';
    first = false;
    Field(field);
  }
  out_ += '\n';
}

void CsvWriter::Field(std::string_view field) {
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

}  // namespace qb::checkout_panel
