/*
 * Sales that a restart found sent but without a known end are loaded into one list, settled one by
 * one through the order service, and told to the register as lines of a notice. Load fills the
 * list and must come before Run, which works only on the entries it finds at its start. Run tries
 * each open entry, writes the outcome back and publishes a change; Notice reads the same list
 * under the mutex, possibly from another thread. Dismiss hides the notice once every entry is
 * settled.
 */
#include "internal/modules/checkout/orders/sale_settler.h"

#include <algorithm>

#include "internal/modules/connect/client/api_error.h"

namespace qb::checkout {
namespace {

std::string OrderName(const OrderResult& order) { return order.OrderNumber.empty() ? order.ID : order.OrderNumber; }

// What the register says of a sale taken as `end`.
std::string TakenLine(PlacementEnd end, std::string_view order_name) {
  return std::string(end == PlacementEnd::kCaptured ? "This sale was saved offline: " : "This sale was placed: order ") +
         std::string(order_name);
}

}  // namespace

SaleSettler::SaleSettler(OrderService& orders, Cart& register_cart, store::Querier& db, clock::Clock& clock,
                         std::shared_ptr<events::Bus> bus, logging::Logger logger)
    : orders_(orders),
      cart_(register_cart),
      unsettled_(db),
      clock_(clock),
      bus_(std::move(bus)),
      logger_(std::move(logger)) {}

bool SaleSettler::Load(const Context& ctx) {
  auto all = unsettled_.All(ctx);
  if (!all) {
    logger_.Error("read unsettled sales failed", {{"error", all.error()}});
    return false;
  }
  std::lock_guard lock(mu_);
  for (KeptSale& kept : *all) {
    // Taken before the restart, perhaps before staff saw it end.
    if (kept.Taken) {
      // Entered as settled, so Run skips it and only its line is shown.
      pending_.push_back({.sale = std::move(kept.Sent), .line = TakenLine(*kept.Taken, kept.OrderName), .settled = true});
      continue;
    }
    pending_.push_back({.sale = std::move(kept.Sent), .line = std::string(kSettlingText)});
  }
  if (!pending_.empty()) logger_.Info("sales sent before the restart to tell or settle", {{"count", pending_.size()}});
  return !pending_.empty();
}

void SaleSettler::Run(const Context& ctx) {
  // Positions rather than pointers, kept across unlocked stretches: this works because nothing
  // removes or reorders entries of pending_ after Load.
  std::vector<std::size_t> open;
  {
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
      if (!pending_[i].settled) open.push_back(i);
    }
  }
  while (!open.empty()) {
    std::erase_if(open, [&](std::size_t i) {
      Pending pending;
      {
        // Settling works on a copy, so the lock is not held during the call to the order service
        // and Notice can answer meanwhile. The line and the settled flag then go back together.
        std::lock_guard lock(mu_);
        pending = pending_[i];
      }
      const bool settled = settle(ctx, pending);
      {
        std::lock_guard lock(mu_);
        pending_[i] = std::move(pending);
      }
      // Published after each try, with the lock released, since a listener may call Notice, which
      // takes the same non-recursive mutex.
      changed();
      return settled;
    });
    if (open.empty() || !clock_.Sleep(ctx, kRetryInterval)) return;
  }
}

bool SaleSettler::settle(const Context& ctx, Pending& pending) {
  const SettledSale settled = orders_.Settle(ctx, pending.sale);
  switch (settled.Outcome) {
    case SettleOutcome::kPlaced:
      pending.line = TakenLine(PlacementEnd::kPlaced, OrderName(*settled.Order));
      break;
    case SettleOutcome::kCaptured:
      pending.line = TakenLine(PlacementEnd::kCaptured, OrderName(*settled.Order));
      break;
    case SettleOutcome::kRefused: {
      // No order was made under the key: the lines come back, under a new one.
      CartSnapshot lines = pending.sale.Sale;
      lines.StationReference.clear();
      // Only an empty cart takes the lines back; one already in use is left as it is, and the
      // message then leaves out the sentence about the items.
      const bool back = cart_.IsEmpty();
      if (back) cart_.Restore(lines);
      // The backend's own words, without the step's prefix.
      const connect::APIError* reply = connect::AsAPIError(*settled.Failure);
      // Trailing full stops go because the message adds its own: "Out of stock." becomes "The last
      // sale was not placed: Out of stock."
      std::string reason = reply ? reply->Error() : settled.Failure->Message();
      while (!reason.empty() && reason.back() == '.') reason.pop_back();
      pending.line = "The last sale was not placed: " + reason + "." +
                     (back ? " Its items are back in the cart." : "");
      break;
    }
    case SettleOutcome::kUnsettled:
      logger_.Warn("settle sale: not yet", {{"key", pending.sale.Key}, {"error", *settled.Failure}});
      // The line is untouched, so the entry still reads as being checked and Run keeps it for the
      // next round.
      return false;
  }
  logger_.Info("sale sent before the restart settled", {{"key", pending.sale.Key}, {"line", pending.line}});
  pending.settled = true;
  return true;
}

void SaleSettler::changed() {
  if (bus_) (void)events::Publish(*bus_, Context::Background(), kSettleNoticeChanged);  // a full bus drops it
}

std::optional<SettleNotice> SaleSettler::Notice() const {
  std::lock_guard lock(mu_);
  if (pending_.empty() || dismissed_) return std::nullopt;
  SettleNotice notice{.Lines = {}, .Settled = true};
  for (const Pending& pending : pending_) {
    notice.Lines.push_back(pending.line);
    notice.Settled = notice.Settled && pending.settled;
  }
  return notice;
}

void SaleSettler::Dismiss(const Context& ctx) {
  {
    std::lock_guard lock(mu_);
    // One open entry keeps the whole notice up, including the lines already settled.
    if (!std::ranges::all_of(pending_, &Pending::settled)) return;
    dismissed_ = true;
  }
  if (Status forgotten = unsettled_.ForgetTaken(ctx); !forgotten) {
    logger_.Warn("forget taken sales failed", {{"error", forgotten.error()}});
  }
  changed();
}

}  // namespace qb::checkout
