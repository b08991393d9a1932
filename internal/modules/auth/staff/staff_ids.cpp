/*
 * Turns JSON values into ID text: CanonicalStaffID is strict and answers empty for what it does
 * not accept, while FlexibleID converts numbers and passes other kinds on as text.
 */
#include "internal/modules/auth/staff/staff_ids.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "internal/jsonx/document.h"

namespace qb::auth {

std::string CanonicalStaffID(const jsonx::Value* value) {
  if (value == nullptr) return {};
  auto text = value->AsLiteralNumberOrText();
  if (!text) return {};
  std::int64_t id = 0;
  const char* end = text->data() + text->size();
  auto [stop, failed] = std::from_chars(text->data(), end, id);
  // Printing the number again rejects other spellings of it: "007" parses to 7, which prints as
  // "7", so the result is empty.
  if (failed != std::errc() || stop != end || id <= 0 || std::to_string(id) != *text) return {};
  return std::string(*text);
}

std::string FlexibleID(const jsonx::Value* value) {
  if (value == nullptr) return {};
  switch (value->GetKind()) {
    case jsonx::Kind::kNumber: {
      // Whole numbers stay exact beyond a double's 53 bits.
      if (auto whole = value->AsInt64()) return std::to_string(*whole);
      const double number = std::strtod(std::string(*value->AsLiteralNumber()).c_str(), nullptr);
      // A number such as 1e999 overflows to infinity and keeps its source spelling.
      if (!std::isfinite(number)) return std::string(value->Raw());
      // 12.9 gives "12"; adding 0.0 turns the negative zero from -0.4 into plain zero, so the text
      // is "0" and not "-0".
      return fmt::format("{:.0f}", std::trunc(number) + 0.0);
    }
    case jsonx::Kind::kString:
      return std::string(*value->AsText());
    default:
      return std::string(value->Raw());
  }
}

std::string FlexibleIDOfRaw(std::string_view raw) {
  if (raw.empty()) return {};
  auto document = jsonx::Parse(raw);
  if (!document) return std::string(raw);
  return FlexibleID(&document->Root());
}

}  // namespace qb::auth
