#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/value.h"

namespace qb::jsonx {
class Writer;
}  // namespace qb::jsonx

// Reading and writing pieces shared by the endpoint calls.
namespace qb::connect {

// {"id": number or text, "name": text}; missing keys stay empty.
[[nodiscard]] Status ReadDeviceInfo(const jsonx::Value& value, const std::string& path, BrenkDeviceInfo& device);

// Writes `json` (a document held as text) as a value of the body being
// written; text that holds no JSON value fails.
[[nodiscard]] Status WriteRawJSON(jsonx::Writer& body, std::string_view json);

// One "key": text or "key": boolean member of the object being written.
void WriteText(jsonx::Writer& out, std::string_view key, std::string_view text);
void WriteBool(jsonx::Writer& out, std::string_view key, bool value);

// The list of printer statuses, as the status upload and the heartbeat send it.
void WritePrinterStatuses(jsonx::Writer& out, const std::vector<PrinterStatus>& statuses);

// Members that may be null: set only when the reply holds a value.
void NullableText(jsonx::ObjectReader& reader, std::string_view key, std::optional<std::string>& field);
void NullableInt(jsonx::ObjectReader& reader, std::string_view key, std::optional<std::int64_t>& field);
// A decimal that may come as a number or a text, kept as written.
void Decimal(jsonx::ObjectReader& reader, std::string_view key, std::string& field);
void NullableDecimal(jsonx::ObjectReader& reader, std::string_view key, std::optional<std::string>& field);

}  // namespace qb::connect
