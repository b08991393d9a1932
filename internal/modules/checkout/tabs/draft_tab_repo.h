#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/tabs/draft_tab.h"
#include "internal/store/store.h"

namespace qb::checkout {

// What the stored tabs give back at start.
struct StoredTabs {
  std::vector<DraftTab> Tabs;  // oldest first
  // The highest tab number among every stored ID, unreadable rows included,
  // so that numbering never repeats a number still in the table.
  std::int64_t HighestNumber = 0;
};

// The parked tabs in "draft_tabs", so that they survive a restart.
class DraftTabRepo {
 public:
  DraftTabRepo(std::shared_ptr<store::Store> db, logging::Logger logger);

  [[nodiscard]] Status Save(const Context& ctx, const DraftTab& tab);
  // A row whose time or snapshot cannot be read is skipped with a warning and
  // stays in the table.
  [[nodiscard]] Result<StoredTabs> LoadAll(const Context& ctx);
  // A missing ID is no error.
  [[nodiscard]] Status Delete(const Context& ctx, std::string_view id);

 private:
  std::shared_ptr<store::Store> db_;
  logging::Logger logger_;
};

}  // namespace qb::checkout
