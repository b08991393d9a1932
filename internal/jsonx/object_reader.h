#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"

namespace qb::jsonx {

// "cannot read <kind> as <what>", as the typed reads of Value fail.
Error KindError(const Value& value, std::string_view what);

// Reads the members of one object into record fields, as the backend's
// decoder fills a record: keys matched as Value::Find matches them, unknown
// keys ignored, a missing or null member leaving its field as it is, a value
// of another kind failing. The first failure is kept, prefixed with the path
// of its field ("Items[2].Quantity: cannot read a string as a boolean"); the
// reads after it do nothing.
//
//   ObjectReader r(document.Root());
//   r.Text("name", record.Name);
//   r.List("lines", record.Lines, readLine);
//   return r.Outcome();
class ObjectReader {
 public:
  // `path` names the object in failures (empty for a document's root). Null
  // reads as an object without members; another kind fails at once.
  ObjectReader(const Value& object, std::string path = "");

  // The member's value when it is present and not null, and nothing failed.
  const Value* Member(std::string_view key) const;
  // The path of a member, for nested readers.
  std::string Path(std::string_view key) const;

  void Text(std::string_view key, std::string& field);
  void Bool(std::string_view key, bool& field);
  void Int(std::string_view key, std::int64_t& field);
  // A whole number within the range of int32.
  void Int32(std::string_view key, std::int32_t& field);
  // A number's literal text or a string's text, turned into the field by
  // `parse` (text → Result<T>), so that an exact number never passes through
  // a double.
  template <typename T, typename Parse>
  void Scalar(std::string_view key, T& field, Parse parse) {
    const Value* value = Member(key);
    if (value == nullptr) return;
    auto text = value->AsLiteralNumberOrText();
    if (!text) return Fail(key, text.error());
    auto parsed = parse(*text);
    if (!parsed) return Fail(key, parsed.error());
    field = std::move(*parsed);
  }
  // An array whose items `read` (value, path, item) → Status reads in turn.
  template <typename Item, typename Read>
  void List(std::string_view key, std::vector<Item>& field, Read read) {
    const Value* value = Member(key);
    if (value == nullptr) return;
    if (value->GetKind() != Kind::kArray) return Fail(key, KindError(*value, "an array"));
    std::vector<Item> items(value->Items().size());
    for (std::size_t i = 0; i < items.size() && !error_; ++i) {
      Adopt(read(value->Items()[i], Path(key) + "[" + std::to_string(i) + "]", items[i]));
    }
    if (!error_) field = std::move(items);
  }
  // An object member read by `read` (value, path, record) → Status into a
  // record that is set only when the member is present and not null.
  template <typename Record, typename Read>
  void Optional(std::string_view key, std::optional<Record>& field, Read read) {
    const Value* value = Member(key);
    if (value == nullptr) return;
    Record record{};
    Adopt(read(*value, Path(key), record));
    if (!error_) field = std::move(record);
  }

  // Keeps the failure of a nested read, already prefixed with its path.
  void Adopt(const Status& status);
  // Keeps `error` as the failure of the member.
  void Fail(std::string_view key, const Error& error);
  [[nodiscard]] Status Outcome() const;

 private:
  // The member read by one of Value's typed reads.
  template <typename T, typename Field>
  void typed(std::string_view key, Field& field, Result<T> (Value::*read)() const) {
    const Value* value = Member(key);
    if (value == nullptr) return;
    auto typed_value = (value->*read)();
    if (!typed_value) return Fail(key, typed_value.error());
    field = Field(*typed_value);
  }

  const Value& object_;
  std::string path_;
  std::optional<Error> error_;
};

// A list item that is a string (null leaves it empty), for List.
[[nodiscard]] Status ReadText(const Value& value, const std::string& path, std::string& text);

}  // namespace qb::jsonx
