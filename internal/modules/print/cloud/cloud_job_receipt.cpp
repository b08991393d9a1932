#include "internal/modules/print/cloud/cloud_job_receipt.h"

#include <string>

#include "internal/jsonx/document.h"
#include "internal/modules/print/receipt/receipt_json.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

using utf8::TrimWhiteSpace;

// Whether the payload is the backend's station-ticket form. Without a format
// it is when it is an object with "items" but no "line_items", which a
// receipt document has.
bool isDreskStationTicket(std::string_view format, std::string_view payload) {
  if (format == "dresk_station_ticket_v1") return true;
  if (!format.empty()) return false;
  Result<jsonx::Document> doc = jsonx::Parse(payload);
  if (!doc || doc->Root().GetKind() != jsonx::Kind::kObject) return false;
  bool items = false;
  for (const jsonx::Member& member : doc->Root().Members()) {
    if (member.key == "line_items") return false;
    if (member.key == "items") items = true;
  }
  return items;
}

[[nodiscard]] Result<ReceiptPayload> Convert(const CloudJob& job) {
  if (job.Kind == "amendment" || job.PayloadFormat == "dresk_amendment_v1") {
    Result<ReceiptPayload> doc = ConvertDreskAmendment(job.Payload);
    // The amendment always names an order ("Open tab" at least); only the
    // station may be missing.
    if (doc && doc->StationName.empty()) doc->StationName = job.StationName;
    return doc;
  }
  if (isDreskStationTicket(job.PayloadFormat, job.Payload)) {
    return ConvertDreskStationTicket(job.Payload);
  }
  Result<ReceiptPayload> doc = ParseReceiptPayload(job.Payload);
  if (!doc) return FailWrap(doc.error(), "invalid receipt payload");
  return doc;
}

}  // namespace

[[nodiscard]] Result<ReceiptPayload> CloudJobReceipt(const CloudJob& job, std::string_view storeName) {
  const std::string_view payload = TrimWhiteSpace(job.Payload);
  if (payload.empty() || payload == "null") return Fail("job has no payload");
  Result<ReceiptPayload> doc = Convert(job);
  if (!doc) return doc;

  if (job.Kind == "station_ticket") {
    doc->IsStationTicket = true;
    if (doc->StationName.empty()) doc->StationName = job.StationName;
    if (doc->OrderNumber.empty()) doc->OrderNumber = job.OrderNumber;
  }
  if (doc->OrderID.empty()) doc->OrderID = doc->OrderNumber;
  if (TrimWhiteSpace(doc->StoreName).empty()) doc->StoreName = std::string(storeName);
  if (TrimWhiteSpace(doc->StoreName).empty()) doc->StoreName = "Quarn";
  return doc;
}

}  // namespace qb::print
