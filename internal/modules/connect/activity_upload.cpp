/*
 * Sends the ledger's pending print rows in one POST and then acknowledges them one by one. The
 * steps run in a fixed order, credentials, rows, request, acknowledgements, and the first failure
 * ends the pass with its error. Acknowledging only after the reply was read keeps a failed upload
 * from marking rows as delivered.
 */
#include "internal/modules/connect/activity_upload.h"

#include "internal/jsonx/object_reader.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/print/cloud_ports.h"

namespace qb::connect {

Status SyncPrintActivity(const Context& ctx, AuthStore& auth, APIClient& api, print::ActivityReports& ledger) {
  auto credentials = auth.Load(ctx);
  if (!credentials) return Fail(credentials.error());
  auto rows = ledger.Pending(ctx, credentials->StoreID, credentials->DeviceID);
  if (!rows) return Fail(rows.error());
  if (rows->empty()) return Ok();

  // Stays 0 when the reply leaves the field out, which then counts as a backend that does not take
  // station evidence.
  std::int64_t evidence_version = 0;
  auto posted = api.DoAuth(ctx, "POST", "/v1/api/brenk/print-activity/",
                           R"({"jobs":)" + print::ToJSON(*rows) + "}", [&](const jsonx::Value& reply) {
                             jsonx::ObjectReader reader(reply);
                             reader.Int("station_evidence_version", evidence_version);
                             return reader.Outcome();
                           });
  if (!posted) return posted;
  for (const print::PrintActivity& row : *rows) {
    if (row.Attribution.StationSnapshot && evidence_version <= 0) continue;
    if (auto acknowledged = ledger.Acknowledge(ctx, row.JobID, row.Revision); !acknowledged) return acknowledged;
  }
  return Ok();
}

}  // namespace qb::connect
