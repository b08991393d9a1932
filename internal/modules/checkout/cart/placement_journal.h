#pragma once

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::checkout {

class Cart;
struct CartSnapshot;

// What a placement tells the register's stored sale, so that a crash at any
// moment of it leads to one order: the sale is stored with its idempotency
// key before it leaves, and it ends at once when the backend or the offline
// queue took it. Carts other than the register's are not its concern.
class PlacementJournal {
 public:
  virtual ~PlacementJournal() = default;

  // Before the place-order request or the offline capture of `sent`, the
  // state of `cart` that goes out. A failure stops the placement.
  [[nodiscard]] virtual Status BeforePlacement(const Context& ctx, const Cart& cart, const CartSnapshot& sent) = 0;
  // The backend placed `sent`, or the queue holds it.
  virtual void PlacementTaken(const Context& ctx, const Cart& cart, const CartSnapshot& sent) = 0;
};

}  // namespace qb::checkout
