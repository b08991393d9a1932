/*
 * Small helpers that the endpoint calls use to put JSON bodies together and to read replies. The
 * writing side appends to a Writer that the caller has opened and will close. The reading side
 * goes through an ObjectReader, which collects mismatches, so a field's content counts only once
 * the reader's Outcome() has been checked.
 */
#include "internal/modules/connect/endpoints/endpoint_wire.h"

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/endpoints/flex_id.h"

namespace qb::connect {

Status ReadDeviceInfo(const jsonx::Value& value, const std::string& path, BrenkDeviceInfo& device) {
  jsonx::ObjectReader reader(value, path);
  ReadFlexMember(reader, "id", device.ID);
  reader.Text("name", device.Name);
  return reader.Outcome();
}

Status WriteRawJSON(jsonx::Writer& body, std::string_view json) {
  // Parsing comes first so that text that is no JSON adds nothing to the body. What goes out is
  // the parsed root: { "lines": [1, 2] } is sent as {"lines":[1,2]}.
  auto parsed = jsonx::Parse(json);
  if (!parsed) return Fail(parsed.error());
  body.Raw(parsed->Root());
  return Ok();
}

void WriteText(jsonx::Writer& out, std::string_view key, std::string_view text) {
  out.Key(key);
  out.String(text);
}

void WriteBool(jsonx::Writer& out, std::string_view key, bool value) {
  out.Key(key);
  out.Bool(value);
}

void WritePrinterStatuses(jsonx::Writer& out, const std::vector<PrinterStatus>& statuses) {
  out.BeginArray();
  for (const PrinterStatus& status : statuses) {
    out.BeginObject();
    out.Key("printer_id");
    out.String(status.PrinterID);
    out.Key("status");
    out.String(status.Status);
    if (!status.StatusText.empty()) {
      out.Key("status_text");
      out.String(status.StatusText);
    }
    out.EndObject();
  }
  out.EndArray();
}

namespace {

template <typename T, typename Read>
void Nullable(jsonx::ObjectReader& reader, std::string_view key, std::optional<T>& field, Read read) {
  // An absent or null member leaves the field untouched, so a record that is reused keeps its
  // earlier value.
  if (reader.Member(key) == nullptr) return;
  T value{};
  (reader.*read)(key, value);
  field = std::move(value);
}

}  // namespace

void NullableText(jsonx::ObjectReader& reader, std::string_view key, std::optional<std::string>& field) {
  Nullable(reader, key, field, &jsonx::ObjectReader::Text);
}

void NullableInt(jsonx::ObjectReader& reader, std::string_view key, std::optional<std::int64_t>& field) {
  Nullable(reader, key, field, &jsonx::ObjectReader::Int);
}

void Decimal(jsonx::ObjectReader& reader, std::string_view key, std::string& field) {
  // The callback hands the text back unchanged, so 2.50 isn't shortened to 2.5 by a trip through a
  // double.
  reader.Scalar(key, field, [](std::string_view text) -> Result<std::string> { return std::string(text); });
}

void NullableDecimal(jsonx::ObjectReader& reader, std::string_view key, std::optional<std::string>& field) {
  if (reader.Member(key) == nullptr) return;
  std::string text;
  Decimal(reader, key, text);
  field = std::move(text);
}

}  // namespace qb::connect
