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

void AppendNewLine(std::string& out, std::string_view indent, std::size_t depth) {
  if (indent.empty()) return;
  out += '\n';
  for (std::size_t level = 0; level < depth; ++level) out += indent;
}

// The index of the first byte at or after `i` that is not white space.
std::size_t SkipBlanks(std::string_view json, std::size_t i) {
  while (i < json.size() && IsBlank(json[i])) ++i;
  return i;
}

// The text is well-formed JSON, so a quote not escaped by a backslash opens or
// closes a string and white space outside strings stands between tokens. One
// pass over the bytes, laid out at `depth` levels as the writer lays out its
// own values.
void AppendLaidOut(std::string& out, std::string_view json, std::string_view indent, std::size_t depth) {
  bool inString = false;
  for (std::size_t i = 0; i < json.size();) {
    const utf8::Rune r = utf8::DecodeRune(json, i);
    if (inString) {
      if (r.value == '\\') {
        out.append(json.substr(i, 2));
        i += 2;
        continue;
      }
      if (r.value == '"') inString = false;
      if (IsHtmlUnsafe(r.value)) {
        AppendEscape(out, r.value);
      } else {
        out.append(json.substr(i, r.width));
      }
      i += r.width;
      continue;
    }
    const char c = json[i++];
    switch (c) {
      case '"':
        inString = true;
        out += c;
        break;
      case '{':
      case '[': {
        out += c;
        const std::size_t next = SkipBlanks(json, i);
        if (next < json.size() && (json[next] == '}' || json[next] == ']')) {
          out += json[next];  // an empty container stays on its line
          i = next + 1;
        } else {
          AppendNewLine(out, indent, ++depth);
        }
        break;
      }
      case '}':
      case ']':
        AppendNewLine(out, indent, --depth);
        out += c;
        break;
      case ',':
        out += c;
        AppendNewLine(out, indent, depth);
        break;
      case ':':
        out += indent.empty() ? ":" : ": ";
        break;
      default:
        if (!IsBlank(c)) out += c;  // numbers, true, false and null are ASCII
    }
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
  NewLine(first_.size());
}

void Writer::NewLine(std::size_t depth) { AppendNewLine(out_, indent_, depth); }

void Writer::Open(char bracket) {
  Separate();
  out_ += bracket;
  first_.push_back(true);
}

void Writer::Close(char bracket) {
  if (!first_.back()) NewLine(first_.size() - 1);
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
  out_ += indent_.empty() ? ":" : ": ";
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
  AppendLaidOut(out_, value.Raw(), indent_, first_.size());
}

void Writer::RawCompact(const Value& value) {
  Separate();
  AppendLaidOut(out_, value.Raw(), "", 0);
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
