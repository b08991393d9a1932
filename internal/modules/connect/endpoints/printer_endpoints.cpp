/*
 * Registers printers, reports their statuses and lists their ids through the backend's printer
 * routes. Each call builds its body first where it has one, then gives DoAuth a callback that
 * reads the reply into a local of the calling method. That local is returned only when DoAuth
 * reports success, so a reply that was read halfway and then failed does not reach the caller.
 */
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"

namespace qb::connect {
namespace {

Result<std::string> EncodeRegistration(const RegisterPrinterRequest& request) {
  jsonx::Writer body;
  body.BeginObject();
  // The pairs hold pointers into the request, so no text is copied. These five keys are written
  // even when their text is empty.
  for (auto [key, value] : {std::pair{"name", &request.Name}, std::pair{"address", &request.Address},
                            std::pair{"driver", &request.Driver}, std::pair{"printer_type", &request.PrinterType},
                            std::pair{"connection", &request.Connection}}) {
    body.Key(key);
    body.String(*value);
  }
  if (!request.Capabilities.empty()) {
    body.Key("capabilities");
    // Capabilities is JSON text already, so it goes in as a nested value and not as a quoted
    // string. When it is empty the key is left out, and when it cannot be written the whole
    // registration fails.
    if (auto written = WriteRawJSON(body, request.Capabilities); !written) {
      return FailWrap(written.error(), "capabilities");
    }
  }
  body.EndObject();
  return body.Take();
}

std::string EncodeStatusBody(const std::vector<PrinterStatus>& statuses) {
  jsonx::Writer body;
  body.BeginObject();
  body.Key("statuses");
  WritePrinterStatuses(body, statuses);
  body.EndObject();
  return body.Take();
}

Status ReadPrinterID(const jsonx::Value& value, const std::string& path, std::string& id) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("id", id);
  return reader.Outcome();
}

}  // namespace

Result<RegisterPrinterResponse> APIClient::RegisterPrinter(const Context& ctx, const RegisterPrinterRequest& request) {
  auto body = EncodeRegistration(request);
  // Stops before DoAuth, so a request with unusable capabilities is never sent.
  if (!body) return Fail(body.error());
  RegisterPrinterResponse response;
  auto sent = DoAuth(ctx, "POST", "/v1/api/brenk/printers/register/", *body, [&](const jsonx::Value& reply) {
    jsonx::ObjectReader reader(reply);
    reader.Text("id", response.ID);
    reader.Bool("created", response.Created);
    return reader.Outcome();
  });
  if (!sent) return Fail(sent.error());
  return response;
}

Result<std::int64_t> APIClient::PostPrinterStatuses(const Context& ctx, const std::vector<PrinterStatus>& statuses) {
  std::int64_t updated = -1;  // unknown until the reply says
  auto sent = DoAuth(ctx, "POST", "/v1/api/brenk/printers/status/", EncodeStatusBody(statuses),
                     [&](const jsonx::Value& reply) {
                       jsonx::ObjectReader reader(reply);
                       // A reply without this key leaves the -1 in place, so the caller can tell
                       // "not reported" from a true 0.
                       reader.Int("updated", updated);
                       return reader.Outcome();
                     });
  if (!sent) return Fail(sent.error());
  return updated;
}

Result<std::vector<std::string>> APIClient::ListPrinterIDs(const Context& ctx) {
  std::vector<std::string> ids;
  auto sent = DoAuth(ctx, "GET", "/v1/api/brenk/printers/", std::nullopt,
                     [&](const jsonx::Value& reply) {
                       // ReadPrinterID reduces each record to its id string, so the other members
                       // of a printer record are dropped here.
                       return jsonx::ReadRecordListInto(reply, ids, {logger_, "printers"}, ReadPrinterID);
                     });
  if (!sent) return Fail(sent.error());
  return ids;
}

}  // namespace qb::connect
