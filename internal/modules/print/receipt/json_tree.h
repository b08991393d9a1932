#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

// A parsed JSON text that keeps what the document's reading rules need and a
// generic parse loses: members in document order (repeats included) and each
// number's text as written (an integer as its value, so -0 reads as 0), never
// passed through a double.
namespace qb::print::receipt_detail {

struct JsonMember;

struct JsonNode {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  std::string text;  // a string's value or a number's literal text
  std::vector<JsonNode> items;
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string key;
  JsonNode value;
};

// The kind as messages name it: "null", "a boolean", "a number", ...
std::string_view KindName(JsonNode::Kind kind);

// Parses one JSON value. Ill-formed UTF-8 is read as U+FFFD, nesting deeper
// than 10000 levels is refused.
Result<JsonNode> ParseJsonTree(std::string_view text);

}  // namespace qb::print::receipt_detail
