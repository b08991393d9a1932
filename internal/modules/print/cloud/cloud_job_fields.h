#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/jsonx/value.h"

// Reading the backend's job and ticket forms as its decoder reads them: keys
// matched without regard to case, members applied in document order (a
// repeated key's last value wins), unknown keys ignored, null leaving a field
// empty.
namespace qb::print::cloud_detail {

// A scalar the backend sends as a JSON string or number: null gives "", a
// string its text, a number its literal text (1.50 stays "1.50"); anything
// else fails with "expected string or number, got <raw JSON>".
[[nodiscard]] Result<std::string> FlexText(const jsonx::Value& value);

// One member of an object form and how its value is read.
struct Field {
  std::string_view key;
  std::function<Status(const jsonx::Value&)> read;
};

// Reads an object's members into the fields. Null reads nothing; another kind
// fails with "cannot read <kind> as <what>".
[[nodiscard]] Status ReadFields(const jsonx::Value& value, std::string_view what,
                  std::initializer_list<Field> fields);

// A JSON string; another kind fails with "<key>: cannot read <kind> as text".
Field Text(std::string_view key, std::string& out);
// A flexible scalar (FlexText).
Field Flex(std::string_view key, std::string& out);

// "<key>: cannot read <kind> as a list".
std::string ListError(std::string_view key, const jsonx::Value& value);

// A JSON list whose items `read` reads; null gives an empty list, another
// kind fails with "<key>: cannot read <kind> as a list".
template <typename T>
Field List(std::string_view key, std::vector<T>& out,
           std::function<Status(const jsonx::Value&, T&)> read) {
  return {key, [key, &out, read = std::move(read)](const jsonx::Value& value) -> Status {
            if (value.IsNull()) {
              out.clear();
              return Ok();
            }
            if (value.GetKind() != jsonx::Kind::kArray) {
              return Fail(ListError(key, value));
            }
            std::vector<T> items(value.Items().size());
            for (std::size_t i = 0; i < items.size(); ++i) {
              if (Status s = read(value.Items()[i], items[i]); !s) return s;
            }
            out = std::move(items);
            return Ok();
          }};
}

}  // namespace qb::print::cloud_detail
