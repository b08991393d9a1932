/*
 * Copies one JSON field of mixed type into a string, and refuses arrays and objects.
 */
#include "internal/modules/checkout/voids/records/void_lenient_text.h"

#include "internal/base/text.h"

namespace qb::checkout {

void LenientText::Text(std::string_view key, std::string& field) {
  // After a failure later fields keep what they held, so callers need to check Failure once the
  // reads are done.
  if (error_) return;
  const jsonx::Value* value = object_.Find(key);
  if (value == nullptr) return;
  switch (value->GetKind()) {
    case jsonx::Kind::kNull:
      field.clear();
      return;
    case jsonx::Kind::kString:
      field = std::string(*value->AsText());
      return;
    case jsonx::Kind::kBool:
      field = *value->AsBool() ? "true" : "false";
      return;
    case jsonx::Kind::kNumber:
      field = std::string(*value->AsLiteralNumber());
      return;
    default:
      // The field keeps its earlier value here.
      error_ = Error("expected string or number, got " + std::string(TrimSpace(value->Raw())));
  }
}

}  // namespace qb::checkout
