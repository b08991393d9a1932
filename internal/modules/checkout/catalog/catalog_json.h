#pragma once

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>

#include "internal/base/error.h"
#include "internal/modules/checkout/catalog/catalog_records.h"

namespace qb::jsonx {
class Value;
}  // namespace qb::jsonx

// The catalogue's JSON forms, shared by the sync and the reads. Only .cpp
// files include this header.
namespace qb::checkout::catalog_json {

// Hands one record of a backend list to `decode` as its own document, so that
// a member of the wrong kind (nlohmann's type_error) fails only that record.
[[nodiscard]] Status DecodeRecord(const jsonx::Value& record, const std::function<void(const nlohmann::json&)>& decode);
// The record reader of a jsonx record list (record_list.h) that decodes each
// record with `decode` that way.
template <typename Row>
auto ReadRecordWith(Row (*decode)(const nlohmann::json&)) {
  return [decode](const jsonx::Value& record, const std::string&, Row& row) {
    return DecodeRecord(record, [&](const nlohmann::json& item) { row = decode(item); });
  };
}

// A text member: empty when missing or null; a number is taken as written.
// Throws nlohmann's type_error for any other kind.
std::string Text(const nlohmann::json& object, const char* key);
bool Flag(const nlohmann::json& object, const char* key);
std::int64_t Integer(const nlohmann::json& object, const char* key);
// "allow_fractions" when sent, else the default for the product type.
bool AllowFractions(const nlohmann::json& item, const std::string& product_type);

// Option groups of one product from its stored object (key to group); a group
// without its own ID takes its key.
Result<std::vector<ProductOptionGroup>> DecodeOptionGroups(const std::string& text);

}  // namespace qb::checkout::catalog_json
