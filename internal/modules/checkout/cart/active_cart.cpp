#include "internal/modules/checkout/cart/active_cart.h"

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_snapshot_json.h"

namespace qb::checkout {
namespace {

constexpr std::string_view kCurrentRow = "current";

}  // namespace

ActiveCart::ActiveCart(Cart& cart, store::Querier& db, clock::Clock& clock, logging::Logger logger)
    : cart_(cart), db_(db), clock_(clock), logger_(std::move(logger)) {
  cart_.SetChangeListener([this] { changed_.Offer(); });
}

ActiveCart::~ActiveCart() { cart_.SetChangeListener(nullptr); }

void ActiveCart::Restore(const Context& ctx) {
  if (!cart_.IsEmpty()) return;
  std::string stored;
  if (!db_.QueryRow(ctx, "SELECT snapshot FROM active_cart WHERE id = ?", kCurrentRow).Scan(stored)) return;
  auto snapshot = DecodeCartSnapshot(stored);
  if (!snapshot) {
    logger_.Warn("restore active cart: bad snapshot json", {{"error", snapshot.error()}});
    return;
  }
  if (snapshot->Items.empty()) return;
  cart_.Restore(*snapshot);
  logger_.Info("restored active cart from previous session", {{"items", snapshot->Items.size()}});
}

bool ActiveCart::Save(const Context& ctx) {
  std::lock_guard lock(save_mu_);
  const CartSnapshot snapshot = cart_.Snapshot();
  if (snapshot.Items.empty() || (!taken_.empty() && snapshot.StationReference == taken_)) {
    // Whenever asked, so that a row left by a failed delete or another writer goes too.
    if (Status removed = remove(ctx); !removed) {
      logger_.Warn("clear active cart failed", {{"error", removed.error()}});
      return false;
    }
    return true;
  }
  if (Status written = write(ctx, EncodeCartSnapshot(snapshot)); !written) {
    logger_.Warn("persist active cart failed", {{"error", written.error()}});
    return false;
  }
  return true;
}

Status ActiveCart::BeforePlacement(const Context& ctx, const Cart& cart, const CartSnapshot& sent) {
  if (&cart != &cart_) return Ok();
  std::lock_guard lock(save_mu_);
  return write(ctx, EncodeCartSnapshot(sent));
}

void ActiveCart::PlacementTaken(const Context& ctx, const Cart& cart, const CartSnapshot& sent) {
  if (&cart != &cart_) return;
  std::lock_guard lock(save_mu_);
  taken_ = sent.StationReference;
  if (Status removed = remove(ctx); !removed) logger_.Warn("clear active cart failed", {{"error", removed.error()}});
}

Status ActiveCart::write(const Context& ctx, std::string form) {
  if (form == stored_) return Ok();
  auto written =
      db_.Exec(ctx, "INSERT OR REPLACE INTO active_cart (id, snapshot, updated_at) VALUES (?, ?, datetime('now'))",
               kCurrentRow, form);
  if (!written) return Fail(written.error());
  stored_ = std::move(form);
  return Ok();
}

Status ActiveCart::remove(const Context& ctx) {
  auto deleted = db_.Exec(ctx, "DELETE FROM active_cart WHERE id = ?", kCurrentRow);
  if (!deleted) return Fail(deleted.error());
  stored_.clear();
  return Ok();
}

void ActiveCart::Run(const Context& ctx) {
  clock::SteadyTime tick = clock_.SteadyNow() + kSaveInterval;
  bool pending = true;  // the first tick clears a row an earlier run left
  for (;;) {
    if (!pending && !changed_.Wait(ctx)) return;
    // The first tick of the save interval's phase that is still to come.
    tick = clock::NextTick(tick - kSaveInterval, kSaveInterval, clock_.SteadyNow());
    if (!clock_.SleepUntil(ctx, tick)) return;
    pending = !Save(ctx);
  }
}

Status ActiveCart::EndSale(const std::function<Status()>& remove) {
  std::lock_guard lock(save_mu_);
  if (Status removed = remove(); !removed) return removed;
  cart_.Clear();
  stored_.clear();
  return Ok();
}

}  // namespace qb::checkout
