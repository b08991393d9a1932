#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/checkout/cart/placement_journal.h"
#include "internal/store/querier.h"

namespace qb::checkout {

// The sales sent whose end is not known yet, one row per idempotency key in
// "unsettled_placements". Each call is one statement.
class UnsettledPlacements {
 public:
  // The database must outlive this.
  explicit UnsettledPlacements(store::Querier& db) : db_(db) {}

  // Keeps `sent`, replacing a row under its key.
  [[nodiscard]] Status Keep(const Context& ctx, const SentSale& sent);
  // The sale kept under `key`, if any. A row whose cart cannot be read is
  // an error, never a missing sale.
  [[nodiscard]] Result<std::optional<SentSale>> Find(const Context& ctx, std::string_view key);
  // Every kept sale, oldest first.
  [[nodiscard]] Result<std::vector<SentSale>> All(const Context& ctx);
  // Forgets the sale kept under `key`; none is no error.
  [[nodiscard]] Status Forget(const Context& ctx, std::string_view key);

 private:
  store::Querier& db_;
};

}  // namespace qb::checkout
