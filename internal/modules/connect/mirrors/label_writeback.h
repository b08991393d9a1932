#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/mirrors/label_queue.h"
#include "internal/store/store.h"

namespace qb::connect {

class APIClient;

// Label edits of products made at the till: shown in the product mirror at
// once and sent to the backend by the sync loop's flushes.
class LabelWriteback {
 public:
  LabelWriteback(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger);

  // A field left out stays as it is.
  [[nodiscard]] Status QueueEdit(const Context& ctx, std::string_view product_public_id,
                                 std::optional<std::string> title, std::optional<std::string> description);
  [[nodiscard]] Status Flush(const Context& ctx) { return queue_.Flush(ctx); }
  std::int64_t PendingCount(const Context& ctx) { return queue_.PendingCount(ctx); }

 private:
  LabelQueue queue_;
};

// The same for materials, named by their backend ID.
class MaterialLabelWriteback {
 public:
  MaterialLabelWriteback(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger);

  [[nodiscard]] Status QueueEdit(const Context& ctx, std::int64_t material_id, std::optional<std::string> title,
                                 std::optional<std::string> description);
  [[nodiscard]] Status Flush(const Context& ctx) { return queue_.Flush(ctx); }
  std::int64_t PendingCount(const Context& ctx) { return queue_.PendingCount(ctx); }

 private:
  LabelQueue queue_;
};

}  // namespace qb::connect
