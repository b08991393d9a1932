#include "internal/modules/checkout/cart/active_cart.h"

#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/cart/cart_snapshot_json.h"

namespace qb::checkout {

const Error ErrEarlierSendUnanswered = Error::Sentinel("an earlier send of this sale has no answer yet");

namespace {

constexpr std::string_view kCurrentRow = "current";

}  // namespace

ActiveCart::ActiveCart(Cart& cart, store::Querier& db, clock::Clock& clock, logging::Logger logger)
    : cart_(cart), db_(db), clock_(clock), logger_(std::move(logger)), unsettled_(db) {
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
  if (auto sent = unsettled_.Find(ctx, snapshot->StationReference); !sent || *sent) {
    // Sent before the restart: its end is settled with the backend first.
    logger_.Info("stored cart was sent: not restored", {{"unreadable", !sent}});
    return;
  }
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

Status ActiveCart::BeforePlacement(const Context& ctx, const SentSale& sent) {
  std::lock_guard lock(save_mu_);
  auto earlier = unsettled_.Find(ctx, sent.Key);
  if (!earlier) return Fail(earlier.error());
  if (*earlier && !(*earlier)->Taken && (*earlier)->Sent.Body != sent.Body) return Fail(ErrEarlierSendUnanswered);
  // The last sale's end was shown, or staff moved on to this one.
  if (Status forgotten = unsettled_.ForgetTaken(ctx); !forgotten) {
    logger_.Warn("forget taken sales failed", {{"error", forgotten.error()}});
  }
  // The stored cart takes the key first: a crash before the sale is kept
  // brings back a cart that was never sent, under the key it will go with.
  if (cart_.Snapshot().StationReference == sent.Key) {
    if (Status written = write(ctx, EncodeCartSnapshot(sent.Sale)); !written) return written;
  }
  return unsettled_.Keep(ctx, sent);
}

void ActiveCart::PlacementEnded(const Context& ctx, const SentSale& sent, PlacementEnd end,
                                std::string_view order_name) {
  std::lock_guard lock(save_mu_);
  const bool registers = cart_.Snapshot().StationReference == sent.Key;
  if (end == PlacementEnd::kRefused) {
    if (registers) cart_.ForgetStationReference(sent.Key);
    if (Status forgotten = unsettled_.Forget(ctx, sent.Key); !forgotten) {
      logger_.Warn("forget refused sale failed", {{"error", forgotten.error()}});
    }
    return;
  }
  {
    // The stored cart goes before the kept sale: a crash in between leaves
    // a sale to settle, never an open cart under a placed key. It goes
    // whether or not the register still shows it (a sale settled after a
    // restart is on no register).
    if (registers) taken_ = sent.Key;
    if (Status removed = removeHolding(ctx, sent.Key); !removed) {
      logger_.Warn("clear active cart failed", {{"error", removed.error()}});
    }
  }
  // Kept as taken until staff saw how it ended: a crash before the
  // confirmation showed is told at the restart.
  if (Status noted = unsettled_.NoteTaken(ctx, sent.Key, end, order_name); !noted) {
    logger_.Warn("note taken sale failed", {{"error", noted.error()}});
  }
}

void ActiveCart::LastSaleSeen(const Context& ctx) {
  std::lock_guard lock(save_mu_);
  if (Status forgotten = unsettled_.ForgetTaken(ctx); !forgotten) {
    logger_.Warn("forget taken sales failed", {{"error", forgotten.error()}});
  }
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

Status ActiveCart::removeHolding(const Context& ctx, std::string_view key) {
  auto deleted = db_.Exec(
      ctx, "DELETE FROM active_cart WHERE id = ? AND json_extract(snapshot, '$.StationReference') = ?", kCurrentRow,
      key);
  if (!deleted) return Fail(deleted.error());
  if (deleted->rows_affected > 0) stored_.clear();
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
