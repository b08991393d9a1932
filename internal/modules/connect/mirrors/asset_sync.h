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
#include "internal/modules/connect/mirrors/label_queue.h"
#include "internal/modules/connect/mirrors/paged_mirror.h"
#include "internal/modules/connect/mirrors/pull_run.h"
#include "internal/store/store.h"
#include "internal/timetext/timetext.h"

namespace qb::connect {

class APIClient;

// An asset of the mirror as the label screen shows it; a NULL column reads
// as empty text.
struct LocalAsset {
  std::int64_t ID = 0;
  std::string PublicID;
  std::string Name;
  std::string AssetCode;
  std::string LabelTitle;
  std::string LabelDescription;
  std::string Description;
  std::string CategoryName;
  std::string SerialNumber;
  std::string Manufacturer;
  std::string ModelName;
  std::string Status;
  std::string Condition;
};

// Keeps the offline mirror of the store's fixed assets (table `assets`) and
// their queue of label edits. A store without the asset feature answers the
// listing with 404, which is no failure.
class AssetSync : public PagedMirror {
 public:
  AssetSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
            PullLimits limits = {});

  [[nodiscard]] Status Sync(const Context& ctx);

  // Assets of any status whose name or code contains `query` (a LIKE
  // pattern), by name; a limit of 0 or less means 20.
  [[nodiscard]] Result<std::vector<LocalAsset>> SearchAssets(const Context& ctx, std::string_view query, int limit);
  // None when there is no such asset.
  [[nodiscard]] Result<std::optional<LocalAsset>> GetAsset(const Context& ctx, std::string_view public_id);

  // Queues a label edit of an asset; the mirror row stays as it is until the
  // backend sends the asset again.
  [[nodiscard]] Status EnqueueLabelWriteback(const Context& ctx, std::string_view public_id, std::string_view title,
                                             std::string_view description);
  [[nodiscard]] Status FlushLabelWriteback(const Context& ctx) { return labels_.Flush(ctx); }

 private:
  LabelQueue labels_;
};

}  // namespace qb::connect
