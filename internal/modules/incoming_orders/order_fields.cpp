/*
 * Each function here pairs a key with a closure that decodes one JSON value straight into the
 * caller's variable. The closures hold that variable by reference and, where they use it, the key
 * as a view, so both must outlive the returned Field. Readers that can fail wrap the error with
 * the key, and assign only after decoding has succeeded.
 */
#include "internal/modules/incoming_orders/order_fields.h"

#include <fmt/format.h>

namespace qb::incoming_orders::fields {

Field Int(std::string_view key, std::int64_t& out) {
  return {key, [key, &out](const jsonx::Value& value) -> Status {
            if (value.IsNull()) return Ok();
            Result<std::int64_t> number = value.AsInt64();
            if (!number) return FailWrap(number.error(), key);
            out = *number;
            return Ok();
          }};
}

Field Bool(std::string_view key, bool& out) {
  return {key, [key, &out](const jsonx::Value& value) -> Status {
            if (value.IsNull()) return Ok();
            Result<bool> flag = value.AsBool();
            if (!flag) return FailWrap(flag.error(), key);
            out = *flag;
            return Ok();
          }};
}

Field OptionalText(std::string_view key, std::optional<std::string>& out) {
  return {key, [key, &out](const jsonx::Value& value) -> Status {
            if (value.IsNull()) {
              out.reset();
              return Ok();
            }
            Result<std::string_view> text = value.AsText();
            if (!text) return FailWrap(text.error(), key);
            out = std::string(*text);
            return Ok();
          }};
}

Field Flex(std::string_view key, FlexString& out) {
  return {key, [&out](const jsonx::Value& value) -> Status {
            // Null is passed on to Decode as well, and no outcome is checked, so this reader never
            // fails the reply.
            out.Decode(value);
            return Ok();
          }};
}

Field Qty(std::string_view key, FlexQty& out) {
  return {key, [&out](const jsonx::Value& value) -> Status {
            out.Decode(value);
            return Ok();
          }};
}

Status RequireObject(const jsonx::Value& value) {
  // Null passes here, so a caller that needs to tell it from an object must test for it again, as
  // Object does.
  if (value.IsNull() || value.GetKind() == jsonx::Kind::kObject) return Ok();
  return Fail(fmt::format("cannot read {} as an object", jsonx::KindName(value.GetKind())));
}

Field Object(std::string_view key, std::string& out) {
  return {key, [key, &out](const jsonx::Value& value) -> Status {
            if (Status s = RequireObject(value); !s) return FailWrap(s.error(), key);
            // The raw text is copied, so the field does not depend on the parsed document's
            // lifetime.
            out = value.IsNull() ? std::string() : std::string(value.Raw());
            return Ok();
          }};
}

}  // namespace qb::incoming_orders::fields
