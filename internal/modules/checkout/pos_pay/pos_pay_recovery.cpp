/*
 * Keeps the record of an app payment in progress in the active_cart table, as JSON text, and
 * guards who may touch it. Saving encodes the record into a row whose id RowID builds; loading
 * rebuilds that id from the current staff state, decodes the text and checks it against the same
 * state. The store object remembers no record and no signed-in person, so it asks the shared staff
 * state afresh. Complete differs from the rest in working through the active cart, because ending
 * a sale removes the saved cart as well.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_recovery.h"

#include <utility>

#include "internal/jsonx/document.h"
#include "internal/jsonx/object_reader.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/endpoints/endpoint_wire.h"
#include "internal/modules/auth/sessions/auth_state.h"
#include "internal/modules/checkout/cart/active_cart.h"
#include "internal/modules/checkout/cart/cart_snapshot_json.h"
#include "internal/store/errors.h"

namespace qb::checkout {

const Error ErrCheckoutStorageUnavailable = Error::Sentinel("checkout storage is unavailable");
const Error ErrPosPayRecoveryOtherCashier = Error::Sentinel("checkout recovery belongs to another cashier");
const Error ErrPosPayRecoveryOtherCashierOrStore =
    Error::Sentinel("checkout recovery belongs to another cashier or store");
const Error ErrPosPayRecoveryScope = Error::Sentinel("invalid checkout recovery scope");

namespace {

// Actor "7" at store "42" gives "pos-pay:7:42". The prefix keeps these rows apart from the saved
// cart, which sits in the same table under the id "current".
std::string RowID(std::string_view actor_id, std::string_view store_id) {
  return "pos-pay:" + std::string(actor_id) + ":" + std::string(store_id);
}

}  // namespace

// The order of the calls is the order of the keys in the stored text.
std::string EncodePosPayRecovery(const PosPayRecovery& record) {
  jsonx::Writer w;
  w.BeginObject();
  connect::WriteText(w, "ActorID", record.ActorID);
  connect::WriteText(w, "StoreID", record.StoreID);
  connect::WriteText(w, "MintKey", record.MintKey);
  connect::WriteText(w, "SessionID", record.SessionID);
  connect::WriteText(w, "ChannelID", record.ChannelID);
  w.Key("Snapshot");
  WriteCartSnapshot(w, record.Snapshot);
  connect::WriteText(w, "CollectionKey", record.CollectionKey);
  w.Key("CollectionMethod");
  w.Int(record.CollectionMethod);
  w.Key("CollectionAmount");
  w.Int(record.CollectionAmount);
  w.Key("CancelPending");
  w.Bool(record.CancelPending);
  w.EndObject();
  return w.Take();
}

Result<PosPayRecovery> DecodePosPayRecovery(std::string_view text) {
  auto document = jsonx::Parse(text);
  if (!document) return Fail(document.error());
  PosPayRecovery record;
  jsonx::ObjectReader r(document->Root());
  r.Text("ActorID", record.ActorID);
  r.Text("StoreID", record.StoreID);
  r.Text("MintKey", record.MintKey);
  r.Text("SessionID", record.SessionID);
  r.Text("ChannelID", record.ChannelID);
  // The snapshot is read by its own function; Adopt passes that result to the outer reader, so a
  // bad snapshot fails the whole record. Without the member the snapshot stays default.
  if (const jsonx::Value* snapshot = r.Member("Snapshot")) {
    r.Adopt(ReadCartSnapshot(*snapshot, r.Path("Snapshot"), record.Snapshot));
  }
  r.Text("CollectionKey", record.CollectionKey);
  r.Int("CollectionMethod", record.CollectionMethod);
  r.Int("CollectionAmount", record.CollectionAmount);
  r.Bool("CancelPending", record.CancelPending);
  // The reads above are not checked one by one; this single outcome decides for all of them, so
  // nothing half read is returned.
  if (Status read = r.Outcome(); !read) return Fail(read.error());
  return record;
}

// A user with an empty ID counts as no user and falls through to the identity provider. The
// "firebase:" prefix keeps such an ID from matching a backend ID with the same text.
std::string PosPayActorID(const auth::AuthState* staff) {
  if (staff == nullptr) return "";
  if (auto user = staff->User(); user && !user->ID.empty()) return user->ID;
  if (std::string uid = staff->FirebaseUID(); !uid.empty()) return "firebase:" + uid;
  return "";
}

PosPayRecoveryStore::PosPayRecoveryStore(std::shared_ptr<store::Querier> db,
                                         std::shared_ptr<const auth::AuthState> staff,
                                         std::shared_ptr<ActiveCart> active_cart)
    : db_(std::move(db)), staff_(std::move(staff)), activeCart_(std::move(active_cart)) {}

std::string PosPayRecoveryStore::actorID() const { return PosPayActorID(staff_.get()); }

std::string PosPayRecoveryStore::selectedStoreID() const {
  if (!staff_) return "";
  auto store = staff_->Store();
  return store ? store->ID : std::string();
}

Status PosPayRecoveryStore::Save(const Context& ctx, const PosPayRecovery& record) const {
  if (!db_) return Fail(ErrCheckoutStorageUnavailable);
  // The test for empty has to stand beside the comparison: with nobody signed in actorID() is ""
  // too, and a record without an actor would otherwise match.
  if (record.ActorID.empty() || record.ActorID != actorID()) return Fail(ErrPosPayRecoveryOtherCashier);
  auto written =
      db_->Exec(ctx, "INSERT OR REPLACE INTO active_cart (id, snapshot, updated_at) VALUES (?, ?, datetime('now'))",
                RowID(record.ActorID, record.StoreID), EncodePosPayRecovery(record));
  if (!written) return Fail(written.error());
  return Ok();
}

Result<std::optional<PosPayRecovery>> PosPayRecoveryStore::Load(const Context& ctx, bool service_ready) const {
  if (!service_ready || !db_) return std::nullopt;
  const std::string actor = actorID();
  const std::string store = selectedStoreID();
  std::string stored;
  Status read = db_->QueryRow(ctx, "SELECT snapshot FROM active_cart WHERE id = ?", RowID(actor, store)).Scan(stored);
  if (!read) {
    // A missing row is the normal case of no payment in progress; other read errors go back to the
    // caller, so a failing database is not taken for "nothing to recover".
    if (read.error().Is(store::ErrNoRows)) return std::nullopt;
    return Fail(read.error());
  }
  auto record = DecodePosPayRecovery(stored);
  if (!record) return Fail(record.error());
  // The row id already names actor and store, but the content is compared again, so a row whose
  // text disagrees with its id is an error. A record without a mint key is refused too, since a
  // retry could not repeat the same request.
  if (record->ActorID != actor || record->StoreID != store || record->MintKey.empty()) {
    return Fail(ErrPosPayRecoveryScope);
  }
  return std::optional(std::move(*record));
}

// Asks only that the actor is the signed-in one; the store may be another than the selected one.
// Deleting a row that does not exist succeeds as well, and the saved cart is left alone.
Status PosPayRecoveryStore::Clear(const Context& ctx, std::string_view store_id, std::string_view actor_id) const {
  if (!db_) return Fail(ErrCheckoutStorageUnavailable);
  if (actor_id.empty() || actor_id != actorID()) return Fail(ErrPosPayRecoveryOtherCashier);
  auto deleted = db_->Exec(ctx, "DELETE FROM active_cart WHERE id = ?", RowID(actor_id, store_id));
  if (!deleted) return Fail(deleted.error());
  return Ok();
}

Status PosPayRecoveryStore::Complete(const Context& ctx, bool service_ready, std::string_view store_id,
                                     std::string_view actor_id) const {
  if (!db_ || !activeCart_) return Fail(ErrCheckoutStorageUnavailable);
  return activeCart_->EndSale([&]() -> Status {
    // Checked inside the callback, next to the delete, so that the decision rests on who is signed
    // in and which store is selected at that moment, not when Complete was called.
    if (actor_id.empty() || actor_id != actorID() || !service_ready || store_id != selectedStoreID()) {
      return Fail(ErrPosPayRecoveryOtherCashierOrStore);
    }
    // One statement for both rows: either the saved cart and the record both go or both stay.
    auto deleted = db_->Exec(ctx, "DELETE FROM active_cart WHERE id IN ('current', ?)", RowID(actor_id, store_id));
    if (!deleted) return Fail(deleted.error());
    return Ok();
  });
}

}  // namespace qb::checkout
