#pragma once

#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/checkout/cart/cart_snapshot.h"

namespace qb::checkout {

// A sale as it leaves: its idempotency key, the store it is for, the exact
// body sent under the key, and the cart's state that the body was made of.
struct SentSale {
  std::string Key;
  std::string StoreID;
  std::string Body;
  CartSnapshot Sale;
};

// How a placement ended, when it is known.
enum class PlacementEnd : int {
  kPlaced = 0,    // the backend holds its order
  kCaptured = 1,  // the offline queue holds it
  kRefused = 2,   // the backend answered with an error: no order was made under the key
};

// What a placement tells the till's record of sales under way, so that a
// crash at any moment of it leads to one order: the sale is kept with its
// key and body before it leaves, and its end is noted as soon as it is
// known. A placement whose end is not known (no reply, and no queue took it)
// stays kept until it is settled.
class PlacementJournal {
 public:
  virtual ~PlacementJournal() = default;

  // Before the place-order request or the offline capture. A failure stops
  // the placement.
  [[nodiscard]] virtual Status BeforePlacement(const Context& ctx, const SentSale& sent) = 0;
  // The placement of `sent` ended as `end`; `order_name` is the order's
  // number or the capture's reference when it was taken.
  virtual void PlacementEnded(const Context& ctx, const SentSale& sent, PlacementEnd end,
                              std::string_view order_name) = 0;
};

}  // namespace qb::checkout
