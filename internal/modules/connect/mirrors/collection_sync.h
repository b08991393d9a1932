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

// A member as stored, in the backend's order; a NULL text reads as empty.
struct LocalCollectionMember {
  std::string ProductPublicID;
  std::int64_t Position = 0;
  bool Pinned = false;
  std::string Name;
  std::string Price;  // decimal text
  std::string Currency;
  std::string Barcode;
  std::string HeadlineImageURL;
};

struct LocalCollection {
  std::string ID;
  std::string Name;
  std::string SortPolicy;
  std::vector<LocalCollectionMember> Members;  // by position
};

// Keeps the offline mirror of the merchant's collections (tables
// `collections` and `collection_members`). Each collection's members are
// replaced whole by the last list the backend sent, never patched.
class CollectionSync : public PagedMirror {
 public:
  CollectionSync(std::shared_ptr<store::Store> db, std::shared_ptr<APIClient> api, logging::Logger logger,
                 PullLimits limits = {});

  [[nodiscard]] Status Sync(const Context& ctx);

  // With its members by position; none when there is no such collection.
  [[nodiscard]] Result<std::optional<LocalCollection>> GetCollection(const Context& ctx, std::string_view id);
};

}  // namespace qb::connect
