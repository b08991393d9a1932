/*
 * Builds compact JSON in one string, placing commas and colons itself. Callers must pair each
 * Begin with its End and, inside an object, call Key before each value; nothing here checks this.
 * Take moves the text out, so it comes last.
 */
#include "internal/modules/print/receipt/json_writer.h"

#include <fmt/format.h>

#include <iterator>

#include "internal/modules/print/receipt/unicode_text.h"

namespace qb::print::receipt_detail {

void JsonWriter::Separate() {
  // A value right after its key needs no comma, since Key already placed one if needed: the second
  // member of {"a":1,"b":2} gets its comma before "b", not before 2.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
}

void JsonWriter::BeginObject() {
  Separate();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::EndObject() {
  out_ += '}';
  first_.pop_back();
}

void JsonWriter::BeginArray() {
  Separate();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::Key(std::string_view key) {
  Separate();
  AppendJSONString(out_, key);
  out_ += ':';
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
  Separate();
  AppendJSONString(out_, text);
}

void JsonWriter::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
}

void JsonWriter::Int(std::int64_t value) {
  Separate();
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void JsonWriter::Null() {
  Separate();
  out_ += "null";
}

void AppendJSONString(std::string& out, std::string_view text) {
  const auto escape = [&out](char32_t c) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
  };
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const Rune r = DecodeRune(text, i);
    switch (r.value) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029: escape(r.value); break;
      default:
        // Width 1 marks a stray byte; a genuine U+FFFD in the text takes three bytes and is copied
        // unchanged.
        if (r.value < 0x20 || (r.value == 0xFFFD && r.width == 1)) {
          escape(r.value);
        } else {
          out.append(text.substr(i, r.width));
        }
    }
    i += r.width;
  }
  out += '"';
}

}  // namespace qb::print::receipt_detail
