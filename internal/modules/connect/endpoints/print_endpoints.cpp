/*
 * Relays print jobs, lists pending ones and reports receipts through APIClient's DoAuth. Requests
 * are encoded in full before anything is sent, so a payload that is no JSON fails without a
 * request. Replies are read inside the callback given to DoAuth; the relayed job is the exception,
 * being only copied there and parsed and checked afterwards.
 */
#include "internal/base/text.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/record_list.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/endpoint_records.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"

namespace qb::connect {
namespace {

Result<std::string> EncodeRelayRequest(const RelayPrintJobRequest& request) {
  jsonx::Writer body;
  body.BeginObject();
  body.Key("idempotency_key");
  body.String(request.IdempotencyKey);
  body.Key("kind");
  body.String(request.Kind);
  body.Key("station_id");
  body.String(request.StationID);
  body.Key("order_id");
  // The key is written either way, with null for a job without an order; station_id and reprint_of
  // likewise go out even when empty.
  if (request.OrderID) {
    body.String(*request.OrderID);
  } else {
    body.Null();
  }
  body.Key("payload");
  if (auto written = WriteRawJSON(body, request.Payload); !written) return FailWrap(written.error(), "payload");
  body.Key("reprint_of");
  body.String(request.ReprintOf);
  body.EndObject();
  return body.Take();
}

Status ReadTargetDevice(const jsonx::Value& value, const std::string& path, RelayTargetDevice& device) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("id", device.ID);
  reader.Text("name", device.Name);
  reader.Bool("online", device.Online);
  return reader.Outcome();
}

Status ReadPendingJob(const jsonx::Value& value, const std::string& path, PendingJob& job) {
  jsonx::ObjectReader reader(value, path);
  reader.Text("id", job.ID);
  reader.Text("kind", job.Kind);
  reader.Text("status", job.Status);
  // Kept as raw text, blanks included: {"a": 1} stays {"a": 1}. An absent or null payload leaves
  // the field as it was.
  if (const jsonx::Value* payload = reader.Member("payload")) job.Payload = std::string(payload->Raw());
  reader.Text("printer_id", job.PrinterID);
  reader.Int("station_id", job.StationID);
  reader.Text("created_at", job.CreatedAt);
  return reader.Outcome();
}

Result<std::string> EncodeSyncReceipt(const SyncReceiptJobRequest& request) {
  jsonx::Writer body;
  body.BeginObject();
  body.Key("idempotency_key");
  body.String(request.IdempotencyKey);
  body.Key("kind");
  body.String(request.Kind);
  body.Key("payload");
  if (auto written = WriteRawJSON(body, request.Payload); !written) return FailWrap(written.error(), "payload");
  // Unlike in the relay request, an empty station is left out here, and so is an empty printer.
  if (!request.PrinterID.empty()) {
    body.Key("printer_id");
    body.String(request.PrinterID);
  }
  if (!request.StationID.empty()) {
    body.Key("station_id");
    body.String(request.StationID);
  }
  body.Key("printed_at");
  body.String(request.PrintedAt);
  body.EndObject();
  return body.Take();
}

}  // namespace

Result<RelayPrintJobResponse> APIClient::RelayPrintJob(const Context& ctx, const RelayPrintJobRequest& request) {
  auto body = EncodeRelayRequest(request);
  if (!body) return FailWrap(body.error(), "relay print job");
  RelayPrintJobResponse response;
  std::string job;
  auto sent = DoAuth(ctx, "POST", "/v1/api/brenk/print-jobs/relay/", *body, [&](const jsonx::Value& reply) {
    jsonx::ObjectReader reader(reply);
    reader.Text("route", response.Route);
    // Copied as text because the parsing happens after DoAuth has returned, when the reply can't
    // be relied on.
    if (const jsonx::Value* raw = reader.Member("job")) job = std::string(raw->Raw());
    reader.Optional("target_device", response.TargetDevice, ReadTargetDevice);
    return reader.Outcome();
  });
  if (!sent) return FailWrap(sent.error(), "relay print job");
  // Member() leaves a null job out; blanks around the raw text are trimmed.
  if (std::string_view trimmed = TrimSpace(job); !trimmed.empty() && trimmed != "null") {
    // A failure here, such as a job without an ID, fails the whole call although the server has
    // already answered.
    auto parsed = print::ParseCloudJob(trimmed);
    if (!parsed) return FailWrap(parsed.error(), "relay print job");
    response.Job = std::move(*parsed);
  }
  // A remote route needs a job, so its lack is a failure; any other route, such as "local", may
  // come without one.
  if (response.Route == "remote" && !response.Job) return Fail("relay print job: remote route without a job");
  return response;
}

Result<std::vector<PendingJob>> APIClient::GetPendingJobs(const Context& ctx) {
  std::vector<PendingJob> jobs;
  auto sent = DoAuth(ctx, "GET", "/v1/api/brenk/jobs/pending/", std::nullopt,
                     [&](const jsonx::Value& reply) {
                       // ReadPendingJob runs per record, and one that can't be read is logged and
                       // left out rather than failing the list.
                       return jsonx::ReadRecordListInto(reply, jobs, {logger_, "pending jobs"}, ReadPendingJob);
                     });
  if (!sent) return FailWrap(sent.error(), "get pending jobs");
  return jobs;
}

Status APIClient::SyncReceiptJobDirect(const Context& ctx, const SyncReceiptJobRequest& request) {
  auto body = EncodeSyncReceipt(request);
  // No call prefix is added here, so a bad payload's failure starts with "payload".
  if (!body) return Fail(body.error());
  return DoAuth(ctx, "POST", "/v1/api/brenk/jobs/sync-receipt/", *body);
}

}  // namespace qb::connect
