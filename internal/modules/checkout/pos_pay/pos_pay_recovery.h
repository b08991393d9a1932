#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/modules/checkout/cart/cart_snapshot.h"
#include "internal/store/querier.h"

namespace qb::auth {
class AuthState;
}

namespace qb::checkout {

class ActiveCart;

// "checkout storage is unavailable".
extern const Error ErrCheckoutStorageUnavailable;
// "checkout recovery belongs to another cashier".
extern const Error ErrPosPayRecoveryOtherCashier;
// "checkout recovery belongs to another cashier or store".
extern const Error ErrPosPayRecoveryOtherCashierOrStore;
// "invalid checkout recovery scope": a stored record of someone else, another
// store, or without its mint key.
extern const Error ErrPosPayRecoveryScope;

// An app payment in progress, kept so that a crash or a restart never loses a
// session that moves money outside the till, nor mints a second one for the
// same sale. Its JSON keys are the field names, in this order.
struct PosPayRecovery {
  std::string ActorID;    // the staff member who started it (PosPayActorID)
  std::string StoreID;    // the store it was started in
  std::string MintKey;    // request key of the mint, reused on every retry; required
  std::string SessionID;  // once the mint's reply is known
  std::string ChannelID;  // fulfilment channel sent with the mint
  CartSnapshot Snapshot;  // the cart when the app payment started
  std::string CollectionKey;          // request key of a till collection in flight
  std::int64_t CollectionMethod = 0;  // its payment method ID
  std::int64_t CollectionAmount = 0;  // its amount in minor units
  bool CancelPending = false;         // a cancel asked for and not yet done

  friend bool operator==(const PosPayRecovery&, const PosPayRecovery&) = default;
};

std::string EncodePosPayRecovery(const PosPayRecovery& record);
// Unknown keys are ignored, missing and null ones leave the field empty.
[[nodiscard]] Result<PosPayRecovery> DecodePosPayRecovery(std::string_view text);

// The staff member an app payment belongs to: the backend user ID, else
// "firebase:" and the identity provider's user ID, else empty.
std::string PosPayActorID(const auth::AuthState* staff);

// The recovery records, one row of active_cart per staff member and store
// ("pos-pay:<actor>:<store>"), so that nobody else and no other store ever
// sees one. Each operation is one statement on the shared database.
class PosPayRecoveryStore {
 public:
  // Any of them may be absent: without the database nothing is stored,
  // without the staff state nobody is signed in, without the active cart no
  // payment is completed.
  PosPayRecoveryStore(std::shared_ptr<store::Querier> db, std::shared_ptr<const auth::AuthState> staff,
                      std::shared_ptr<ActiveCart> active_cart);

  // Writes the signed-in staff member's record, replacing one of the same
  // store.
  [[nodiscard]] Status Save(const Context& ctx, const PosPayRecovery& record) const;
  // The record of the signed-in staff member at the selected store, if any;
  // nothing while app payments are not set up (`service_ready`).
  [[nodiscard]] Result<std::optional<PosPayRecovery>> Load(const Context& ctx, bool service_ready) const;
  // Drops a record whose payment never reached the backend.
  [[nodiscard]] Status Clear(const Context& ctx, std::string_view store_id, std::string_view actor_id) const;
  // Ends a paid app payment in the selected store: under the active cart's
  // save lock the record and the saved cart go in one statement, then the
  // cart is cleared, so the save loop never writes the paid sale back. A
  // failure keeps record, saved cart and cart.
  [[nodiscard]] Status Complete(const Context& ctx, bool service_ready, std::string_view store_id,
                                std::string_view actor_id) const;

 private:
  std::string actorID() const;
  std::string selectedStoreID() const;

  std::shared_ptr<store::Querier> db_;
  std::shared_ptr<const auth::AuthState> staff_;
  std::shared_ptr<ActiveCart> activeCart_;
};

}  // namespace qb::checkout
