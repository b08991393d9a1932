/*
 * Turns the API's answer structs into JSON text and writes them, or an error, to the response. The
 * Encode overloads only build strings, and writeJSON then adds the content type and the closing
 * newline. Empty optional texts are left out of the health and job answers instead of being sent
 * as "".
 */
#include "internal/localapi/responses.h"

#include "internal/httpserver/router.h"
#include "internal/jsonx/writer.h"

namespace qb::localapi {
namespace {

// Writes the array and the object around each item, while the callback adds only the members. An
// empty span gives "[]".
template <typename Item, typename Members>
std::string EncodeList(std::span<const Item> items, Members members) {
  jsonx::Writer out;
  out.BeginArray();
  for (const Item& item : items) {
    out.BeginObject();
    members(out, item);
    out.EndObject();
  }
  out.EndArray();
  return out.Take();
}

void Text(jsonx::Writer& out, std::string_view key, std::string_view value) {
  out.Key(key);
  out.String(value);
}

}  // namespace

// A job without a last error gets an empty text, which the encoder then omits.
JobStatusResponse JobStatusOf(const print::ReceiptJob& job) {
  return {.ID = job.ID, .Status = job.Status, .Error = job.LastError.value_or(""), .Attempts = job.Attempts};
}

// Decides by the message text: `receipt job "nope" not found` matches and becomes 404, while "no
// such table" does not and becomes 500. Rewording the repository's message would change the
// status.
bool JobNotFound(const Error& error) { return error.Message().find("not found") != std::string::npos; }

std::string Encode(const HealthResponse& health) {
  jsonx::Writer out;
  out.BeginObject();
  Text(out, "version", health.Version);
  out.Key("connected");
  out.Bool(health.Connected);
  out.Key("printer_count");
  out.Int(health.PrinterCount);
  if (!health.Database.empty()) Text(out, "database", health.Database);
  if (!health.Error.empty()) Text(out, "error", health.Error);
  out.EndObject();
  return out.Take();
}

std::string Encode(std::span<const PrinterResponse> printers) {
  return EncodeList(printers, [](jsonx::Writer& out, const PrinterResponse& printer) {
    Text(out, "id", printer.ID);
    Text(out, "name", printer.Name);
    Text(out, "address", printer.Address);
    Text(out, "status", printer.Status);
    Text(out, "driver", printer.Driver);
  });
}

std::string Encode(std::span<const StationResponse> stations) {
  return EncodeList(stations, [](jsonx::Writer& out, const StationResponse& station) {
    Text(out, "id", station.ID);
    Text(out, "name", station.Name);
  });
}

std::string Encode(const PrintReceiptResponse& receipt) {
  return jsonx::TextObject({{"job_id", receipt.JobID}, {"status", receipt.Status}});
}

std::string Encode(const JobStatusResponse& job) {
  jsonx::Writer out;
  out.BeginObject();
  Text(out, "id", job.ID);
  Text(out, "status", job.Status);
  // Unlike the error, the attempts are written even when they are 0.
  if (!job.Error.empty()) Text(out, "error", job.Error);
  out.Key("attempts");
  out.Int(job.Attempts);
  out.EndObject();
  return out.Take();
}

// Headers are set before Write, which takes the status and the body together.
void writeJSON(httpserver::ResponseWriter& writer, int status, std::string_view encoded) {
  writer.SetHeader("Content-Type", "application/json");
  writer.Write(status, std::string(encoded) + "\n");
}

void writeError(httpserver::ResponseWriter& writer, int status, std::string_view text) {
  httpserver::WriteError(writer, status, text);
}

void writePlainError(httpserver::ResponseWriter& writer, int status, std::string_view text) {
  writer.SetHeader("Content-Type", "text/plain; charset=utf-8");
  // Tells browsers to keep to the declared plain text and not to guess another type from the
  // content.
  writer.SetHeader("X-Content-Type-Options", "nosniff");
  writer.Write(status, std::string(text) + "\n");
}

}  // namespace qb::localapi
