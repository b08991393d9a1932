/*
 * Finds the stored batches for a label's item and has the backend create a draft batch when one is
 * needed. Products are looked up by public ID, while a material's text ID is first parsed to a
 * number. A created draft is converted from the backend's reply to the same LocalBatch type the
 * stored batches use. No time limit is set here; the caller's ctx goes through to the calls.
 */
#include "internal/ui/panels/print/label/label_batches.h"

#include <fmt/format.h>

#include <charconv>
#include <ctime>

#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/endpoints/catalogue_records.h"
#include "internal/modules/connect/module.h"

namespace qb::print_panels {

std::optional<std::int64_t> materialIDOf(std::string_view itemID) {
  std::int64_t id = 0;
  const auto [end, failed] = std::from_chars(itemID.data(), itemID.data() + itemID.size(), id);
  // The whole text must be the number: "12" gives 12, while "12a", an empty text or a value too
  // big for 64 bits gives none.
  if (failed != std::errc{} || end != itemID.data() + itemID.size()) return std::nullopt;
  return id;
}

std::string batchItemText(const connect::LocalBatch& batch) {
  if (batch.ExpiryDate.empty()) return batch.BatchNumber;
  return batch.BatchNumber + " (exp: " + batch.ExpiryDate + ")";
}

std::string draftBatchNumber(clock::SystemTime now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // tm_year counts from 1900 and tm_mon from 0, so 5 March 2027 (127, 2, 5) gives "270305". Adding
  // 10000 before the second modulo keeps the suffix positive for times before 1970: -1 becomes
  // 9999.
  return fmt::format("E-{:02}{:02}{:02}-{:04}", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
                     ((nanos % 10000) + 10000) % 10000);
}

// Names and an expiry date missing from the reply become empty text, so batchItemText then shows
// the number alone.
connect::LocalBatch batchFromReply(const connect::ApiBatch& reply) {
  return {.ID = reply.ID,
          .BatchNumber = reply.BatchNumber,
          .BatchType = reply.BatchType,
          .MaterialID = reply.MaterialID,
          .MaterialName = reply.MaterialName.value_or(""),
          .ProductID = reply.ProductID,
          .ProductName = reply.ProductName.value_or(""),
          .ProductPublicID = {},
          .CurrentQuantity = {},
          .Unit = {},
          .Status = reply.Status,
          .ExpiryDate = reply.ExpiryDate.value_or(""),
          .ManufactureDate = {}};
}

Result<std::vector<connect::LocalBatch>> LoadItemBatches(const Context& ctx, connect::Module& link, LabelMode mode,
                                                         const std::string& itemID) {
  if (mode == LabelMode::kProduct) return link.BatchSync()->GetBatchesForProduct(ctx, itemID);
  const std::optional<std::int64_t> id = materialIDOf(itemID);
  // Another mode, or a material ID that is not a number, gives an empty list rather than an error.
  if (mode != LabelMode::kMaterial || !id) return std::vector<connect::LocalBatch>{};
  return link.BatchSync()->GetBatchesForMaterial(ctx, *id);
}

Result<connect::LocalBatch> CreateDraftBatch(const Context& ctx, connect::Module& link, LabelMode mode,
                                             const std::string& itemID, clock::SystemTime now) {
  connect::CreateDraftBatchRequest request{.BatchNumber = draftBatchNumber(now), .BatchType = "adhoc"};
  if (mode == LabelMode::kMaterial) {
    request.MaterialID = materialIDOf(itemID);
  } else {
    request.ProductPublicID = itemID;
  }
  auto created = link.APIClient()->CreateDraftBatch(ctx, request);
  if (!created) return std::unexpected(created.error());
  return batchFromReply(*created);
}

}  // namespace qb::print_panels
