/*
 * Turns an identifier that may arrive as a JSON number or string into text, and that text into an
 * integer on request. ReadFlexText and ReadFlexMember both go through FlexID::Read, so they accept
 * the same kinds and give the same text.
 */
#include "internal/modules/connect/endpoints/flex_id.h"

#include <charconv>
#include <limits>

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"

namespace qb::connect {

Result<FlexID> FlexID::Read(const jsonx::Value& value) {
  if (value.IsNull()) return FlexID{};
  if (value.GetKind() != jsonx::Kind::kNumber && value.GetKind() != jsonx::Kind::kString) {
    return Fail("FlexID: expected number or string, got " + std::string(value.Raw()));
  }
  auto text = value.AsLiteralNumberOrText();
  if (!text) return Fail(text.error());
  return FlexID(std::string(*text));
}

std::int64_t FlexID::Int() const {
  std::string_view digits = text_;
  const bool negative = digits.starts_with('-');
  // from_chars takes no leading plus, so one is dropped here: "+5" gives 5. A second sign, as in
  // "+-5", makes the text no number.
  if (digits.starts_with('+') || negative) digits.remove_prefix(1);
  if (digits.empty() || digits.starts_with('+') || digits.starts_with('-')) return 0;
  std::int64_t number = 0;
  // Parsed with its sign so that the smallest 64-bit value fits.
  std::string_view signed_text = negative ? std::string_view(text_) : digits;
  auto [end, error] = std::from_chars(signed_text.data(), signed_text.data() + signed_text.size(), number);
  // Checked before the range, so digits with a tail give 0 even when they overflow; "12.50" stops
  // at the point and gives 0 too.
  if (end != signed_text.data() + signed_text.size()) return 0;
  if (error == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  if (error != std::errc{}) return 0;
  return number;
}

Status ReadFlexText(const jsonx::Value& value, const std::string& path, std::string& text) {
  auto id = FlexID::Read(value);
  // An empty path has nothing to name, so the failure goes up as it is.
  if (!id) return path.empty() ? Fail(id.error()) : FailWrap(id.error(), path);
  text = id->String();
  return Ok();
}

void ReadFlexMember(jsonx::ObjectReader& reader, std::string_view key, std::string& field) {
  if (const jsonx::Value* value = reader.Member(key)) reader.Adopt(ReadFlexText(*value, reader.Path(key), field));
}

}  // namespace qb::connect
