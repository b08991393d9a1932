#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/checkout/cart/placement_journal.h"
#include "internal/store/querier.h"

namespace qb::checkout {

// A kept sale, and how it ended once it was taken.
struct KeptSale {
  SentSale Sent;
  std::optional<PlacementEnd> Taken;  // kPlaced or kCaptured; none while unsettled
  std::string OrderName;              // with Taken
};

// The sales sent whose end is not known yet, and the last ones taken until
// staff saw how they ended, one row per idempotency key in
// "unsettled_placements". Each call is one statement.
class UnsettledPlacements {
 public:
  // The database must outlive this.
  explicit UnsettledPlacements(store::Querier& db) : db_(db) {}

  // Keeps `sent`, replacing a row under its key.
  [[nodiscard]] Status Keep(const Context& ctx, const SentSale& sent);
  // The sale kept under `key`, if any. A row whose cart cannot be read is
  // an error, never a missing sale.
  [[nodiscard]] Result<std::optional<KeptSale>> Find(const Context& ctx, std::string_view key);
  // Every kept sale, oldest first.
  [[nodiscard]] Result<std::vector<KeptSale>> All(const Context& ctx);
  // Notes that the sale under `key` was taken as `end` (kPlaced or kCaptured).
  [[nodiscard]] Status NoteTaken(const Context& ctx, std::string_view key, PlacementEnd end,
                                 std::string_view order_name);
  // Forgets the sale kept under `key`; none is no error.
  [[nodiscard]] Status Forget(const Context& ctx, std::string_view key);
  // Forgets every taken sale.
  [[nodiscard]] Status ForgetTaken(const Context& ctx);

 private:
  store::Querier& db_;
};

}  // namespace qb::checkout
