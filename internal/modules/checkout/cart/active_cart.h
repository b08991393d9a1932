#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/clock/wakeup.h"
#include "internal/logging/logger.h"
#include "internal/modules/checkout/cart/placement_journal.h"
#include "internal/modules/checkout/cart/unsettled_placements.h"
#include "internal/store/querier.h"

namespace qb::checkout {

class Cart;

// "an earlier send of this sale has no answer yet": the sale's key went out
// with another body whose end is not known, so it cannot carry this one.
extern const Error ErrEarlierSendUnanswered;

// The sale being rung up, kept in the database so that a restart or a power
// loss halfway through it loses nothing: the cart's stored form is the row
// "current" of active_cart while the cart has lines, rewritten on the next
// tick after any change, and deleted while the cart is empty. Other rows of
// the table are never touched. Between changes the loop sleeps.
//
// It is also the journal of every placement: a sale is kept with its key
// and body among the unsettled placements before it leaves, and forgotten
// once taken or refused. A stored cart whose key is kept there is never
// restored as an open cart: it is settled first. A taken sale is never
// written back while it stays on the register for its receipt; a refused
// one keeps its lines under a new key.
//
// Saves are serialised by one lock, which also guards the last stored form:
// a form equal to it byte for byte is not written again.
class ActiveCart final : public PlacementJournal {
 public:
  static constexpr clock::Duration kSaveInterval = std::chrono::seconds(2);

  // The cart, the database and the clock must outlive this; it listens to
  // the cart's changes until destroyed.
  ActiveCart(Cart& cart, store::Querier& db, clock::Clock& clock, logging::Logger logger);
  ~ActiveCart();
  ActiveCart(const ActiveCart&) = delete;
  ActiveCart& operator=(const ActiveCart&) = delete;

  // Fills an empty cart with the stored sale, once at start before Run. A
  // missing or unreadable row leaves the cart empty (an undecodable one is
  // logged), and so does a stored sale without lines.
  void Restore(const Context& ctx);
  // One save of the cart's current state; a cart still holding a taken sale
  // is saved as an empty one. False when it failed (logged).
  bool Save(const Context& ctx);
  // Saves on the ticks of kSaveInterval on the clock that follow a change
  // (and on the first, for a row an earlier run left) until the context
  // ends, without a last save. A failed save is tried again on the next tick.
  void Run(const Context& ctx);

  // For a sale that ends away from the register (a paid app payment): holding
  // the save lock, runs `remove`, which deletes the stored rows; when it
  // succeeds the cart is cleared and the stored form forgotten, so that no
  // save in between writes the finished sale back. Its error is returned and
  // leaves the cart as it was.
  [[nodiscard]] Status EndSale(const std::function<Status()>& remove);

  // Keeps `sent` as unsettled, and forgets the sales taken before it;
  // fails with ErrEarlierSendUnanswered when its key is kept unsettled
  // already with another body.
  [[nodiscard]] Status BeforePlacement(const Context& ctx, const SentSale& sent) override;
  // A taken sale's stored cart is deleted, then the sale is kept as taken
  // with its order's name until staff saw it (LastSaleSeen) or the next
  // sale leaves; a refused one is forgotten and the register drops its key.
  // A failed write is logged: a stored cart is tried again by the next
  // save, a kept sale is settled at the next start.
  void PlacementEnded(const Context& ctx, const SentSale& sent, PlacementEnd end,
                      std::string_view order_name) override;
  // Staff saw how the last sales ended: a restart need not tell them.
  void LastSaleSeen(const Context& ctx);

 private:
  // Writes `form` unless it is the last form written; holds save_mu_.
  [[nodiscard]] Status write(const Context& ctx, std::string form);
  // Deletes the stored sale; holds save_mu_.
  [[nodiscard]] Status remove(const Context& ctx);
  // Deletes the stored sale while it is the one under `key`; holds save_mu_.
  [[nodiscard]] Status removeHolding(const Context& ctx, std::string_view key);

  Cart& cart_;
  store::Querier& db_;
  clock::Clock& clock_;
  logging::Logger logger_;
  clock::Wakeup changed_;
  UnsettledPlacements unsettled_;

  std::mutex save_mu_;
  std::string stored_;  // the last form written; guarded by save_mu_
  // The key of the last sale a placement took; guarded by save_mu_. A cart
  // still holding it is saved as an empty one.
  std::string taken_;
};

}  // namespace qb::checkout
