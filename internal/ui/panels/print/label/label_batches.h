#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/modules/connect/mirrors/batch_sync.h"
#include "internal/ui/panels/print/label/label_form.h"

namespace qb::connect {
class Module;
struct ApiBatch;
}  // namespace qb::connect

// The batches of a product or material label: the item's stored batches
// and the draft batch made in the backend when a label asks for a new one.
namespace qb::print_panels {

// The print waits on the draft batch; a hung backend must not hold it.
inline constexpr std::chrono::seconds kDraftBatchLimit{30};

// A material's numeric ID from the decimal text the screen names it by.
std::optional<std::int64_t> materialIDOf(std::string_view itemID);

// The batch dropdown's item: the number, and " (exp: <date>)" when the batch
// expires.
std::string batchItemText(const connect::LocalBatch& batch);

// A draft batch's number: "E-", the device's local date as yymmdd, "-", and
// the Unix nanoseconds modulo 10000 in four digits.
std::string draftBatchNumber(clock::SystemTime now);

// The batch the backend made, as the screen keeps it.
connect::LocalBatch batchFromReply(const connect::ApiBatch& reply);

// The available batches of the picked item: a product by public ID, a
// material by its numeric ID written in decimal.
Result<std::vector<connect::LocalBatch>> LoadItemBatches(const Context& ctx, connect::Module& link, LabelMode mode,
                                                         const std::string& itemID);

// Creates an "adhoc" draft batch of the picked product or material.
Result<connect::LocalBatch> CreateDraftBatch(const Context& ctx, connect::Module& link, LabelMode mode,
                                             const std::string& itemID, clock::SystemTime now);

}  // namespace qb::print_panels
