#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/mirrors/paged_mirror.h"
#include "internal/modules/connect/mirrors/pull_run.h"
#include "internal/store/store.h"
#include "internal/timetext/timetext.h"

namespace qb::connect {

class APIClient;

// A stock batch of the mirror; a NULL text reads as empty text.
struct LocalBatch {
  std::string ID;
  std::string BatchNumber;
  std::string BatchType;
  std::optional<std::int64_t> MaterialID;
  std::string MaterialName;
  std::optional<std::int64_t> ProductID;
  std::string ProductName;
  std::string ProductPublicID;
  std::string CurrentQuantity;  // decimal text
  std::string Unit;
  std::string Status;
  std::string ExpiryDate;
  std::string ManufactureDate;
};

// Keeps the offline mirror of the store's stock batches (table `batches`)
// and offers the available ones of a product or material, first expiry
// first.
class BatchSync : public PagedMirror {
 public:
  BatchSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
            PullLimits limits = {});

  [[nodiscard]] Status Sync(const Context& ctx);

  // Available batches by expiry date (undated ones last), then by when they
  // were stored.
  [[nodiscard]] Result<std::vector<LocalBatch>> GetBatchesForProduct(const Context& ctx,
                                                                     std::string_view product_public_id);
  [[nodiscard]] Result<std::vector<LocalBatch>> GetBatchesForMaterial(const Context& ctx, std::int64_t material_id);
  // None when there is no such batch.
  [[nodiscard]] Result<std::optional<LocalBatch>> GetBatch(const Context& ctx, std::string_view id);
};

}  // namespace qb::connect
