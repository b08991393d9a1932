/*
 * Reads the id and name of a device from JSON, and puts stored JSON text into a request body.
 */
#include "internal/modules/connect/endpoint_wire.h"

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/flex_id.h"

namespace qb::connect {

Status ReadDeviceInfo(const jsonx::Value& value, const std::string& path, BrenkDeviceInfo& device) {
  jsonx::ObjectReader reader(value, path);
  if (const jsonx::Value* id = reader.Member("id")) reader.Adopt(ReadFlexText(*id, reader.Path("id"), device.ID));
  reader.Text("name", device.Name);
  return reader.Outcome();
}

Status WriteRawJSON(jsonx::Writer& body, std::string_view json) {
  // Parsing comes first, so text that is not valid JSON fails before anything is added to the
  // body.
  auto parsed = jsonx::Parse(json);
  if (!parsed) return Fail(parsed.error());
  body.Raw(parsed->Root());
  return Ok();
}

}  // namespace qb::connect
