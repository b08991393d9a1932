#pragma once

// Package-private: the field readers of the order records. They read the
// backend's replies as its decoder does (keys without regard to case, the last
// of a repeated key winning, unknown keys ignored, null keeping a field as it
// was) and add the field kinds of the order records to the print pipeline's.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "internal/modules/incoming_orders/flex.h"
#include "internal/modules/print/cloud_job_fields.h"

namespace qb::incoming_orders::fields {

using print::cloud_detail::Field;
using print::cloud_detail::List;
using print::cloud_detail::ReadFields;
using print::cloud_detail::Text;

// A whole number within int64; another kind or a fraction fails the reply.
Field Int(std::string_view key, std::int64_t& out);
Field Bool(std::string_view key, bool& out);
// A text or null (which clears it).
Field OptionalText(std::string_view key, std::optional<std::string>& out);
Field Flex(std::string_view key, FlexString& out);
Field Qty(std::string_view key, FlexQty& out);
// A free JSON object kept as its text; null clears it, another kind fails.
Field Object(std::string_view key, std::string& out);

// An object read by `read`, or null (which clears it).
template <typename T>
Field Optional(std::string_view key, std::optional<T>& out,
               std::function<Status(const jsonx::Value&, T&)> read) {
  return {key, [key, &out, read = std::move(read)](const jsonx::Value& value) -> Status {
            if (value.IsNull()) {
              out.reset();
              return Ok();
            }
            T item = out.value_or(T{});
            if (Status s = read(value, item); !s) return FailWrap(s.error(), key);
            out = std::move(item);
            return Ok();
          }};
}

// "cannot read <kind> as an object" unless the value is an object or null.
[[nodiscard]] Status RequireObject(const jsonx::Value& value);

}  // namespace qb::incoming_orders::fields
