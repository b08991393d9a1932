#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace qb::jsonx {
class ObjectReader;
class Value;
}

namespace qb::connect {

// An identifier the backend sends as a JSON number or as a JSON string, held
// as text: a number keeps its literal text (42 stays "42", never a double).
class FlexID {
 public:
  FlexID() = default;
  explicit FlexID(std::string text) : text_(std::move(text)) {}

  // A number's literal text, a string's content, or "" for null; any other
  // kind fails with "FlexID: expected number or string, got <raw JSON>".
  [[nodiscard]] static Result<FlexID> Read(const jsonx::Value& value);

  const std::string& String() const { return text_; }
  // The text as a signed decimal integer; 0 when it is none, the largest
  // value of its sign when it lies beyond 64 bits.
  std::int64_t Int() const;

  friend bool operator==(const FlexID&, const FlexID&) = default;

 private:
  std::string text_;
};

// Reads a member that may be a number or a string into its text, for
// ObjectReader::List and nested reads.
[[nodiscard]] Status ReadFlexText(const jsonx::Value& value, const std::string& path, std::string& text);

// The same for a member of an object being read; an absent member leaves the
// field as it is, and a failure is kept by the reader.
void ReadFlexMember(jsonx::ObjectReader& reader, std::string_view key, std::string& field);

}  // namespace qb::connect
