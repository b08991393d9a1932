#pragma once

#include <string>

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
  kTaken = 0,    // the backend placed it, or the offline queue holds it
  kRefused = 1,  // the backend answered with an error: no order was made under the key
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
  // The placement of `sent` ended as `end`.
  virtual void PlacementEnded(const Context& ctx, const SentSale& sent, PlacementEnd end) = 0;
};

}  // namespace qb::checkout
