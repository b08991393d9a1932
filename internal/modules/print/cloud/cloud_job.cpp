/*
 * Turns the backend's JSON print jobs into CloudJob values and back. ParseCloudJob binds each
 * known key to a field and lets ReadFields walk the object, then settles the ID and the attempt
 * count from the text it collected. ToJSON writes the same fields under the same keys, with the
 * payload embedded as JSON and not as a quoted string.
 */
#include "internal/modules/print/cloud/cloud_job.h"

#include <algorithm>
#include <climits>

#include "internal/jsonx/document.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/print/cloud/cloud_job_fields.h"
#include "internal/utf8/white_space.h"

namespace qb::print {
namespace {

using cloud_detail::Field;
using cloud_detail::Flex;
using cloud_detail::Text;

// The leading decimal integer of the text ("3 tries" gives 3), 0 when it has
// none; a count too large for an int is held at the largest one.
int LeadingInt(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  long long n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at every digit keeps n small enough that the next multiplication cannot overflow,
    // however long the number is. A large negative count ends at -INT_MAX.
    n = std::min<long long>(n * 10 + (text[i] - '0'), INT_MAX);
  }
  return static_cast<int>(negative ? -n : n);
}

}  // namespace

std::string CloudJob::LocalKey() const {
  // Trimming only decides whether the key is blank; a key that is used keeps its surrounding
  // spaces.
  if (!utf8::TrimWhiteSpace(IdempotencyKey).empty()) return IdempotencyKey;
  return "cloud-" + ID;
}

[[nodiscard]] Result<CloudJob> ParseCloudJob(std::string_view data) {
  if (utf8::TrimWhiteSpace(data).empty()) return Fail("empty job");
  Result<jsonx::Document> doc = jsonx::Parse(data);
  if (!doc) return FailWrap(doc.error(), "parse job");

  CloudJob job;
  // Kept apart from job.ID so that "id" wins wherever the two keys stand in the document.
  std::string jobID;
  std::string attempts;
  // Takes a value of any kind as its raw text, so an object payload passes through unread and a
  // JSON null becomes the text "null".
  const Field payload{"payload", [&job](const jsonx::Value& v) -> Status {
                        job.Payload = std::string(v.Raw());
                        return Ok();
                      }};
  Status read = cloud_detail::ReadFields(
      doc->Root(), "a job",
      {Flex("id", job.ID), Flex("job_id", jobID), Text("kind", job.Kind), payload,
       Text("payload_format", job.PayloadFormat), Text("status", job.Status),
       Flex("attempts", attempts), Flex("printer_id", job.PrinterID),
       Flex("station_id", job.StationID), Text("station_name", job.StationName),
       Flex("order_number", job.OrderNumber), Text("idempotency_key", job.IdempotencyKey),
       Flex("origin_device_id", job.OriginDeviceID), Text("failover_state", job.FailoverState),
       Text("failover_reason", job.FailoverReason), Text("created_at", job.CreatedAt)});
  if (!read) return FailWrap(read.error(), "parse job");

  // "job_id" steps in when "id" is missing, null or an empty string.
  if (job.ID.empty()) job.ID = std::move(jobID);
  if (job.ID.empty()) return Fail("job has no id");
  job.Attempts = LeadingInt(attempts);
  return job;
}

[[nodiscard]] Result<std::string> ToJSON(const CloudJob& job) {
  jsonx::Writer w;
  w.BeginObject();
  const auto text = [&w](std::string_view key, const std::string& value) {
    w.Key(key);
    w.String(value);
  };
  text("id", job.ID);
  text("kind", job.Kind);
  if (!job.Payload.empty()) {
    // Payload is a plain string that its holder can set, so it is parsed before being embedded;
    // malformed text would otherwise spoil the whole document.
    Result<jsonx::Document> payload = jsonx::Parse(job.Payload);
    if (!payload) return FailWrap(payload.error(), "job payload");
    w.Key("payload");
    w.Raw(payload->Root());
  }
  text("payload_format", job.PayloadFormat);
  text("status", job.Status);
  w.Key("attempts");
  w.Int(job.Attempts);
  text("printer_id", job.PrinterID);
  text("station_id", job.StationID);
  text("station_name", job.StationName);
  text("order_number", job.OrderNumber);
  text("idempotency_key", job.IdempotencyKey);
  text("origin_device_id", job.OriginDeviceID);
  text("failover_state", job.FailoverState);
  text("failover_reason", job.FailoverReason);
  text("created_at", job.CreatedAt);
  w.EndObject();
  return w.Take();
}

}  // namespace qb::print
