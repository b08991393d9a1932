#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/jsonx/value.h"

// JSON written byte for byte as the backend's encoder writes it, so that a
// document this till stores or forwards reads the same everywhere.
namespace qb::jsonx {

// Calls nest as the document does: a Key before each member's value, every
// Begin closed by its End.
class Writer {
 public:
  // Compact output.
  Writer() = default;
  // Indented output for people to read: each member or item on a line of its
  // own, `indent` repeated once per nesting level, ": " after each key, empty
  // containers as {} and [], and no line end after the last bracket.
  explicit Writer(std::string_view indent) : indent_(indent) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  void Key(std::string_view key);
  // A JSON string: ", \ and control characters escaped (\b, \f, \n, \r, \t
  // short, others as \u00xx), <, >, & and U+2028, U+2029 as \u sequences,
  // and every stray byte of ill-formed UTF-8 as \ufffd.
  void String(std::string_view text);
  void Bool(bool value);
  void Int(std::int64_t value);
  // A number of any size from its literal text, which the caller has checked
  // is a JSON number ("42", "-7", "12.50").
  void Number(std::string_view literal);
  void Null();
  // A parsed value as it was written, laid out as the rest of the output:
  // white space between tokens dropped (and the indentation added when
  // indented), member order, numbers and escapes kept as they are, and <, >,
  // &, U+2028 and U+2029 escaped as String escapes them.
  void Raw(const Value& value);
  // Raw on one line even when indented: for a large document embedded whole,
  // whose indentation would grow with every level it nests and could come to
  // many times its own size.
  void RawCompact(const Value& value);

  std::string Take() { return std::move(out_); }

 private:
  // Writes the comma before a value or key that follows another.
  void Separate();
  void Open(char bracket);
  void Close(char bracket);
  // A line end and the indentation of `depth` levels; nothing when compact.
  void NewLine(std::size_t depth);

  std::string indent_;
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
  bool afterKey_ = false;
};

// A list of texts as one JSON array, ["a","b"]; an empty list is "[]".
std::string TextArray(std::span<const std::string> texts);

// One member of TextObject; an optional member with an empty text is left out.
struct TextMember {
  std::string_view key;
  std::string_view value;
  bool omit_empty = false;
};

// An object of text members in the order given: {"a":"1","b":"2"}.
std::string TextObject(std::initializer_list<TextMember> members);

}  // namespace qb::jsonx
