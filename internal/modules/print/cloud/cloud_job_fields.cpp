/*
 * Reads JSON objects into plain strings by way of a list of Fields, each a key with a function
 * that stores the value. Text, Flex and the header's List build the Fields, and ReadFields runs
 * them as it meets their keys. The first error ends the read, and values stored before it stay in
 * place.
 */
#include "internal/modules/print/cloud/cloud_job_fields.h"

#include <fmt/format.h>

#include "internal/utf8/white_space.h"

namespace qb::print::cloud_detail {

[[nodiscard]] Result<std::string> FlexText(const jsonx::Value& value) {
  switch (value.GetKind()) {
    case jsonx::Kind::kNull:
      return std::string();
    case jsonx::Kind::kString:
    case jsonx::Kind::kNumber:
      return std::string(*value.AsLiteralNumberOrText());
    default:
      return Fail(fmt::format("expected string or number, got {}",
                              utf8::TrimWhiteSpace(value.Raw())));
  }
}

[[nodiscard]] Status ReadFields(const jsonx::Value& value, std::string_view what,
                  std::initializer_list<Field> fields) {
  if (value.IsNull()) return Ok();
  if (value.GetKind() != jsonx::Kind::kObject) {
    return Fail(fmt::format("cannot read {} as {}", jsonx::KindName(value.GetKind()), what));
  }
  // The members form the outer loop so that they apply in document order; the break gives each
  // member to the first field that matches.
  for (const jsonx::Member& member : value.Members()) {
    for (const Field& field : fields) {
      if (!jsonx::KeyMatches(member.key, field.key)) continue;
      if (Status s = field.read(member.value); !s) return s;
      break;
    }
  }
  return Ok();
}

Field Text(std::string_view key, std::string& out) {
  // The Field keeps a view of the key and a reference to out, so both must outlive it.
  return {key, [key, &out](const jsonx::Value& value) -> Status {
            // Leaves out as it was, whereas Flex stores an empty string for null.
            if (value.IsNull()) return Ok();
            Result<std::string_view> text = value.AsText();
            if (!text) return FailWrap(text.error(), key);
            out = std::string(*text);
            return Ok();
          }};
}

// The scalar's own error names no field, as the backend's decoder reports it.
Field Flex(std::string_view key, std::string& out) {
  return {key, [&out](const jsonx::Value& value) -> Status {
            Result<std::string> text = FlexText(value);
            if (!text) return std::unexpected(text.error());
            out = std::move(*text);
            return Ok();
          }};
}

// Stands outside the List template so that the header can do without fmt.
std::string ListError(std::string_view key, const jsonx::Value& value) {
  return fmt::format("{}: cannot read {} as a list", key, jsonx::KindName(value.GetKind()));
}

}  // namespace qb::print::cloud_detail
