#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

// One value of a parsed JSON document (see document.h), keeping what a
// generic parse loses and backend payloads need: members in document order
// (repeats included), each number's text as written ("12.50", "-0", "1e400"),
// and the exact text of every value, so that a sub-document can be handed on
// to a later reader as it came.
namespace qb::jsonx {

namespace detail {
class TreeBuilder;
}  // namespace detail

enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

// The kind as messages name it: "null", "a boolean", "a number", "a string",
// "an array", "an object".
std::string_view KindName(Kind kind);

// Whether an object key names the field `name` as the backend's decoder
// matches them: ASCII letters regardless of case, and U+017F and U+212A
// (long s, Kelvin sign) as s and k; any other character only as itself.
bool KeyMatches(std::string_view key, std::string_view name);

struct Member;

// Values live in their document and are read through references to it; every
// view a value hands out is valid as long as the document is.
class Value {
 public:
  Value(Value&&) noexcept = default;
  Value& operator=(Value&& other) noexcept;
  // A document may nest 10000 deep: its values are released level by level
  // rather than each by its parent's destructor, so that tearing one down
  // takes no more stack than a flat one.
  ~Value();

  Kind GetKind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }

  // The value's text exactly as the document wrote it (ill-formed UTF-8 read
  // as U+FFFD), white space inside included: a sub-document to store or parse
  // again. Writer::Raw writes it compactly.
  std::string_view Raw() const { return raw_; }

  // The items of an array; empty for any other kind.
  const std::vector<Value>& Items() const { return items_; }
  // The members of an object in document order, repeated keys included;
  // empty for any other kind.
  const std::vector<Member>& Members() const { return members_; }
  // The value of the last member whose key matches `name` (KeyMatches), as a
  // repeated key's last value wins when the backend decodes it; null when
  // there is none or this is no object.
  const Value* Find(std::string_view name) const;

  // Typed reads. Each fails with "cannot read <kind> as <what>" ("cannot read
  // a number as text") when the value is of another kind, null included, so
  // a caller can wrap the failure with the field it was reading.

  // A string's text.
  [[nodiscard]] Result<std::string_view> AsText() const;
  [[nodiscard]] Result<bool> AsBool() const;
  // A whole number within int64: 1.0, 1e2 and 9223372036854775808 fail with
  // "cannot read the number 1.0 as an integer".
  [[nodiscard]] Result<std::int64_t> AsInt64() const;
  // A number's literal text, never passed through a double.
  [[nodiscard]] Result<std::string_view> AsLiteralNumber() const;
  // A number's literal text or a string's text, for fields that peers send
  // either way (12.50 or "12.50"); fails with "cannot read <kind> as a number
  // or text".
  [[nodiscard]] Result<std::string_view> AsLiteralNumberOrText() const;

 private:
  friend class detail::TreeBuilder;

  Value(Kind kind, std::string_view raw) : kind_(kind), raw_(raw) {}

  // Moves the items and members' values out to `pending`.
  void releaseChildrenTo(std::vector<Value>& pending);

  Kind kind_ = Kind::kNull;
  bool boolean_ = false;
  std::string text_;      // a string's value
  std::string_view raw_;  // into the document's text
  std::vector<Value> items_;
  std::vector<Member> members_;
};

struct Member {
  std::string key;
  Value value;
};

}  // namespace qb::jsonx
