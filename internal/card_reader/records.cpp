/*
 * Translates between the pairing service's records and the backend's JSON. Requests are written
 * out member by member; replies are read through an object reader whose outcome becomes the
 * returned status.
 */
#include "internal/card_reader/records.h"

#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"

namespace qb::card_reader {
namespace {

Status ReadLocation(const jsonx::Value& value, const std::string& path, Location& location) {
  jsonx::ObjectReader r(value, path);
  r.Text("id", location.ID);
  r.Text("display_name", location.DisplayName);
  // Keeps the address as raw JSON text, copied into a string of its own so that it does not depend
  // on the parsed reply.
  if (const jsonx::Value* address = r.Member("address")) location.Address = std::string(address->Raw());
  return r.Outcome();
}

}  // namespace

std::string Encode(const PairRequest& request) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("registration_code");
  out.String(request.RegistrationCode);
  // Only an exactly empty label is left out; one of blanks is still sent.
  if (!request.Label.empty()) {
    out.Key("label");
    out.String(request.Label);
  }
  if (!request.LocationID.empty()) {
    out.Key("location_id");
    out.String(request.LocationID);
  }
  out.EndObject();
  return out.Take();
}

// A success does not promise a usable ID: PairReader checks for a blank one itself.
Status Decode(const jsonx::Value& reply, Reader& reader) {
  jsonx::ObjectReader r(reply);
  r.Text("id", reader.ID);
  r.Text("label", reader.Label);
  r.Text("device_type", reader.DeviceType);
  r.Text("status", reader.Status);
  r.Text("location", reader.Location);
  return r.Outcome();
}

Status Decode(const jsonx::Value& reply, listLocationsResponse& response, const jsonx::RecordListLog& log) {
  jsonx::ObjectReader r(reply);
  // ReadLocation is applied per element, so one bad location does not cost the rest of the list.
  jsonx::ReadRecordsMember(r, "locations", response.Locations, log, ReadLocation);
  return r.Outcome();
}

}  // namespace qb::card_reader
