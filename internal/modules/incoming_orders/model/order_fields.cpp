/*
 * Adds three field kinds to the object reader; where the reader gives no value for a key, the
 * field keeps what it had.
 */
#include "internal/modules/incoming_orders/model/order_fields.h"

namespace qb::incoming_orders::fields {

void Flex(jsonx::ObjectReader& r, std::string_view key, FlexString& field) {
  if (const jsonx::Value* value = r.Member(key)) field.Decode(*value);
}

void Qty(jsonx::ObjectReader& r, std::string_view key, FlexQty& field) {
  if (const jsonx::Value* value = r.Member(key)) field.Decode(*value);
}

void Object(jsonx::ObjectReader& r, std::string_view key, std::string& field) {
  const jsonx::Value* value = r.Member(key);
  if (value == nullptr) return;
  if (value->GetKind() != jsonx::Kind::kObject) return r.Fail(key, jsonx::KindError(*value, "an object"));
  // An own copy, so the record can outlive the parsed document.
  field = std::string(value->Raw());
}

}  // namespace qb::incoming_orders::fields
