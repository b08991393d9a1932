// Printing a receipt and reading a job's state.
#include <algorithm>

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/localapi/responses.h"
#include "internal/localapi/server.h"
#include "internal/modules/connect/store_config/station_sync.h"
#include "internal/modules/print/jobs/receipt_spooler.h"
#include "internal/modules/print/receipt/receipt_json.h"

namespace qb::localapi {
namespace {

// One request may ask for this many copies at most: each is a job and a
// print, so an unbounded count fills the database and the printer.
constexpr std::int64_t kMaxCopies = 20;
// Each copy's job stores the key several times over.
constexpr std::size_t kMaxIdempotencyKeyBytes = 256;

struct PrintReceiptRequest {
  print::ReceiptPayload Payload;
  std::string StationID;
  std::string PrinterID;
  std::string IdempotencyKey;
  std::int64_t Copies = 0;
};

// The body's fields; a failure is the decoder's message.
Result<PrintReceiptRequest> DecodePrintReceipt(std::string_view body) {
  auto document = jsonx::Parse(body);
  if (!document) return Fail(document.error());
  PrintReceiptRequest request;
  jsonx::ObjectReader reader(document->Root());
  reader.Text("station_id", request.StationID);
  reader.Text("printer_id", request.PrinterID);
  reader.Text("idempotency_key", request.IdempotencyKey);
  reader.Int("copies", request.Copies);
  if (auto outcome = reader.Outcome(); !outcome) return Fail(outcome.error());
  if (const jsonx::Value* payload = reader.Member("payload")) {
    auto parsed = print::ParseReceiptPayload(payload->Raw());
    if (!parsed) return Fail(parsed.error().Wrapped("payload"));
    request.Payload = std::move(*parsed);
  }
  return request;
}

}  // namespace

void Server::handlePrintReceipt(httpserver::Request& request, httpserver::ResponseWriter& writer) {
  if (!deps_.Spooler) return writeError(writer, 503, "receipt spooler not available");
  // A body beyond the limit was never read; what is left does not parse.
  auto decoded = DecodePrintReceipt(request.body);
  if (!decoded) return writeError(writer, 400, "invalid JSON: " + decoded.error().Message());
  PrintReceiptRequest& body = *decoded;
  if (auto valid = body.Payload.Validate(); !valid) return writeError(writer, 400, valid.error().Message());
  if (body.IdempotencyKey.empty()) return writeError(writer, 400, "idempotency_key is required");
  if (body.IdempotencyKey.size() > kMaxIdempotencyKeyBytes) {
    return writeError(writer, 400, "idempotency_key must be at most 256 bytes");
  }
  if (body.Copies > kMaxCopies) return writeError(writer, 400, "copies must be at most 20");
  // Judged whole above; below 1 means one copy, as the spooler takes it.
  const int copies = static_cast<int>(std::max<std::int64_t>(body.Copies, 1));

  std::string printer = body.PrinterID;
  if (printer.empty() && !body.StationID.empty() && deps_.Stations) {
    printer = deps_.Stations->FindPrinterForStation(body.StationID, "receipt");
  }
  auto jobs = deps_.Spooler->Submit(request.ctx, {.Unattributed = true,
                                                  .ReprintOf = {},
                                                  .IdempotencyKey = body.IdempotencyKey,
                                                  .PrinterID = std::move(printer),
                                                  .StationID = body.StationID,
                                                  .Payload = std::move(body.Payload),
                                                  .Copies = copies,
                                                  .Source = "local"});
  if (!jobs) {
    deps_.Logger.Error("receipt submission failed", {{"error", jobs.error()}});
    return writeError(writer, 500, jobs.error().Message());
  }
  if (jobs->empty()) return writeJSON(writer, 200, Encode(PrintReceiptResponse{.JobID = "", .Status = "skipped"}));
  writeJSON(writer, 202, Encode(PrintReceiptResponse{.JobID = jobs->front(), .Status = "queued"}));
}

void Server::handleGetJob(httpserver::Request& request, httpserver::ResponseWriter& writer) {
  if (!deps_.Spooler) return writeError(writer, 503, "receipt spooler not available");
  const std::string_view id = request.Param("id");
  if (id.empty()) return writeError(writer, 400, "job id is required");
  auto job = deps_.Spooler->GetJob(request.ctx, id);
  if (!job) return writeError(writer, JobNotFound(job.error()) ? 404 : 500, job.error().Message());
  writeJSON(writer, 200, Encode(JobStatusOf(*job)));
}

}  // namespace qb::localapi
