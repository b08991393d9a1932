#include "internal/jsonx/writer.h"

#include <fmt/format.h>

#include <iterator>

#include "internal/utf8/utf8.h"

namespace qb::jsonx {
namespace {

void AppendEscape(std::string& out, char32_t c) {
  fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
}

// Whether the peers' encoder writes c as a \u sequence even where JSON would
// allow it as it is: so that a document can sit inside HTML or a script.
bool IsHtmlUnsafe(char32_t c) {
  return c == '<' || c == '>' || c == '&' || c == 0x2028 || c == 0x2029;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const utf8::Rune r = utf8::DecodeRune(text, i);
    switch (r.value) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (r.value < 0x20 || IsHtmlUnsafe(r.value) || r.Invalid()) {
          AppendEscape(out, r.value);
        } else {
          out.append(text.substr(i, r.width));
        }
    }
    i += r.width;
  }
  out += '"';
}

// The text is well-formed JSON, so a quote not escaped by a backslash opens or
// closes a string and white space outside strings stands between tokens.
void AppendCompact(std::string& out, std::string_view json) {
  bool inString = false;
  for (std::size_t i = 0; i < json.size();) {
    const utf8::Rune r = utf8::DecodeRune(json, i);
    if (inString && r.value == '\\') {
      out.append(json.substr(i, 2));
      i += 2;
      continue;
    }
    if (r.value == '"') inString = !inString;
    if (IsHtmlUnsafe(r.value)) {
      AppendEscape(out, r.value);
    } else if (inString || !IsBlank(json[i])) {
      out.append(json.substr(i, r.width));
    }
    i += r.width;
  }
}

}  // namespace

void Writer::Separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
}

void Writer::Open(char bracket) {
  Separate();
  out_ += bracket;
  first_.push_back(true);
}

void Writer::Close(char bracket) {
  out_ += bracket;
  first_.pop_back();
}

void Writer::BeginObject() { Open('{'); }
void Writer::EndObject() { Close('}'); }
void Writer::BeginArray() { Open('['); }
void Writer::EndArray() { Close(']'); }

void Writer::Key(std::string_view key) {
  Separate();
  AppendString(out_, key);
  out_ += ':';
  afterKey_ = true;
}

void Writer::String(std::string_view text) {
  Separate();
  AppendString(out_, text);
}

void Writer::Bool(bool value) {
  Separate();
  out_ += value ? "true" : "false";
}

void Writer::Int(std::int64_t value) {
  Separate();
  fmt::format_to(std::back_inserter(out_), "{}", value);
}

void Writer::Number(std::string_view literal) {
  Separate();
  out_ += literal;
}

void Writer::Null() {
  Separate();
  out_ += "null";
}

void Writer::Raw(const Value& value) {
  Separate();
  AppendCompact(out_, value.Raw());
}

std::string TextArray(std::span<const std::string> texts) {
  Writer writer;
  writer.BeginArray();
  for (const std::string& text : texts) writer.String(text);
  writer.EndArray();
  return writer.Take();
}

std::string TextObject(std::initializer_list<TextMember> members) {
  Writer writer;
  writer.BeginObject();
  for (const TextMember& member : members) {
    if (member.omit_empty && member.value.empty()) continue;
    writer.Key(member.key);
    writer.String(member.value);
  }
  writer.EndObject();
  return writer.Take();
}

}  // namespace qb::jsonx
