/*
 * Turns a cart into an order at the backend, or into a queued offline capture when the backend
 * cannot be reached, and reads orders back. A sale is frozen by prepare into a snapshot, a payable
 * amount and one JSON body, and that same text is journaled, posted and, if need be, captured. The
 * station reference serves as idempotency key throughout, so the journal, the queue and a later
 * resend all speak of one sale. Journaling must come before posting, and the journal is told the
 * outcome afterwards. Settle takes up a journaled sale again, and SyncOfflineOrder sends a queued
 * one.
 */
#include "internal/modules/checkout/orders/order_service.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "internal/base/text.h"
#include "internal/ids/uuid.h"
#include "internal/jsonx/document.h"
#include "internal/jsonx/value.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/orders/order_error.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/api_error.h"
#include "internal/modules/kiosk/topics.h"
#include "internal/modules/offline_orders/topics.h"
#include "internal/timetext/timetext.h"
#include "internal/urlx/escape.h"
#include "internal/utf8/utf8.h"

namespace qb::checkout {

const Error ErrCartEmpty = Error::Sentinel("cart is empty");
// Returned by captureOffline when the service was built without a queue.
const Error ErrOfflineCaptureUnavailable = Error::Sentinel("offline capture unavailable");
// Covers a body that is not a JSON object when capturing, and one that SendableBody turns down
// when syncing.
const Error ErrStoredSaleDamaged = Error::Sentinel("stored sale is damaged");

// One sale as the operations see it: the store, the cart's state and the body.
struct OrderService::Sale {
  auth::StoreInfo Store;
  analytics::Facade Analytics;
  CartSnapshot State;
  // Computed from the snapshot and not the live cart, so the tender check and a capture's reported
  // total use the same figure.
  CartPayable Payable;  // of State
  placeOrderPayload Body;
  // Settle fills this from the journal and leaves Body empty, so the code behind placement and
  // capture must read Sent and not Body.
  std::string Sent;  // the body as it goes out under the key

  SentSale Leaving() const;
};

namespace {

// The store ID is escaped here but the action is not, which lets GetOrder pass "order/" and an ID
// it has escaped itself.
std::string OrdersPath(std::string_view store_id, std::string_view action) {
  return "/v1/api/orders/" + urlx::PathSegmentEscape(store_id) + "/" + std::string(action) + "/";
}

// "OFFLINE-" and the first 4 hexadecimal digits of a random UUID, upper case.
std::string NewLocalRef() {
  std::string hex;
  for (char c : ids::NewUUIDv4()) {
    if (c != '-') hex += AsciiUpper(c);
    // A UUID's first group has 8 digits, so the loop ends before the first dash: one starting
    // 3fa9c2d1 gives "OFFLINE-3FA9". With so few digits references can repeat, so a sale is
    // identified by its idempotency key instead.
    if (hex.size() == 4) break;
  }
  return "OFFLINE-" + hex;
}

// A member a body is given: its key, and what writes its value.
struct SetMember {
  std::string_view Key;
  std::function<void(jsonx::Writer&)> Write;
};

// The object with each of `set` in place of the member of its key, or after
// the others when it has none.
std::string WithMembers(const jsonx::Value& object, const std::vector<SetMember>& set) {
  jsonx::Writer w;
  w.BeginObject();
  // Marks which entries of `set` replaced a member, so the second loop appends only the rest. With
  // {"a":1,"b":2} and `set` giving b and c, b is rewritten in its place and c goes last.
  std::vector<bool> written(set.size(), false);
  for (const jsonx::Member& member : object.Members()) {
    w.Key(member.key);
    auto given = std::ranges::find(set, member.key, &SetMember::Key);
    if (given == set.end()) {
      // Members not in `set` are copied through as parsed values, so fields this code knows
      // nothing about survive.
      w.Raw(member.value);
      continue;
    }
    given->Write(w);
    written[static_cast<std::size_t>(given - set.begin())] = true;
  }
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (written[i]) continue;
    w.Key(set[i].Key);
    set[i].Write(w);
  }
  w.EndObject();
  return w.Take();
}

// The body a sale sent is captured with: marked for reconciliation, with the
// cashier who took it. None when `sent` is not a JSON object.
std::optional<std::string> OfflineBody(std::string_view sent, const std::string& cashier_email) {
  auto document = jsonx::Parse(sent);
  if (!document || document->Root().GetKind() != jsonx::Kind::kObject) return std::nullopt;
  std::vector<SetMember> set{{"offline_reconciliation", [](jsonx::Writer& w) { w.Bool(true); }}};
  // Without a signed-in user the member is not set, so whatever the sent body holds under that key
  // stays as it is.
  if (!cashier_email.empty()) {
    // The reference capture is sound because WithMembers calls the writer before this function
    // returns.
    set.push_back({"acting_cashier_email", [&cashier_email](jsonx::Writer& w) { w.String(cashier_email); }});
  }
  return WithMembers(document->Root(), set);
}

// The stored body as it is sent again: "placed_via" added when missing.
// None when the body is not one JSON object carrying the row's own
// idempotency key: the key lives only inside the body, so such a body would
// reach the backend unkeyed and could become a second order.
std::optional<std::string> SendableBody(const offline_orders::OfflineOrder& order) {
  const std::string& payload = order.Payload;
  if (!utf8::WellFormed(payload)) return std::nullopt;
  auto document = jsonx::Parse(payload);
  if (!document || document->Root().GetKind() != jsonx::Kind::kObject) return std::nullopt;
  const jsonx::Value* key = document->Root().Find("idempotency_key");
  if (key == nullptr || order.IdempotencyKey.empty()) return std::nullopt;
  // The key must be text and equal the row's own. A body under another key would be matched to a
  // different sale.
  if (Result<std::string_view> text = key->AsText(); !text || *text != order.IdempotencyKey) return std::nullopt;
  const auto& members = document->Root().Members();
  // The stored text is returned unchanged when nothing needs adding, so it is not rewritten.
  if (std::ranges::any_of(members, [](const jsonx::Member& m) { return m.key == "placed_via"; })) return payload;
  return WithMembers(document->Root(), {{"placed_via", [](jsonx::Writer& w) { w.String("brenk"); }}});
}

const Error ErrNoStaffSession = Error::Sentinel("no staff member signed in to send the sale with");

// Tells an answer from silence. With an API error the backend has decided on the request; without
// one the body may or may not have arrived, so callers capture or retry under the same key.
bool HasReply(const Error& failure) { return connect::AsAPIError(failure) != nullptr; }

// A refusal: the validation messages as an OrderError, else `step: cause`.
Error Refusal(const Error& failure, std::string_view step) {
  if (auto refused = OrderErrorFromReply(failure)) return *refused;
  return Wrap(failure, step);
}

}  // namespace

OrderService::OrderService(OrderServiceDeps deps) : deps_(std::move(deps)) {}

// False without a queue or a reachability source, so the sale is then tried over the network.
// Anything short of definitely offline also counts as online, and a failed post decides instead.
bool OrderService::isOffline() const {
  return deps_.Queue && deps_.Reachability && deps_.Reachability->DefinitelyOffline();
}

bool OrderService::hasStaffSession() const { return !deps_.SignIn->Client().UserToken().empty(); }

// Checks the store and the cart, then freezes the sale. `payment` is null for a draft. Nothing is
// sent or stored here, so a failure leaves nothing to undo.
Result<OrderService::Sale> OrderService::prepare(Cart& cart, const PaymentState* payment,
                                                 std::string_view channel_id) const {
  auto store = deps_.SignIn->Store();
  if (!store || store->ID.empty()) return Fail(ErrNoStoreSelected);
  if (cart.IsEmpty()) return Fail(ErrCartEmpty);
  cart.StationReference();  // made once per cart; the snapshot carries it
  Sale sale;
  sale.Store = std::move(*store);
  sale.Analytics = deps_.SignIn->Analytics();
  // The amount and the body below both come from this one snapshot, so later changes to the cart
  // cannot make them disagree.
  sale.State = cart.Snapshot();
  auto payable = Payable(sale.Store.ID, sale.State);
  if (!payable) return Fail(payable.error());
  sale.Payable = std::move(*payable);
  sale.Body = buildPlaceOrderPayload(sale.State, payment, channel_id);
  sale.Sent = ToJSON(sale.Body);
  return sale;
}

// Without a tax rules source the amount is worked out with no rules. A source that fails is an
// error, which stops a new sale in prepare, while Settle logs it and goes on.
Result<CartPayable> OrderService::Payable(std::string_view store_id, const CartSnapshot& sale) const {
  if (!deps_.TaxRules) return cartPayable(std::nullopt, sale);
  auto rules = deps_.TaxRules(store_id);
  if (!rules) return Fail(rules.error());
  return cartPayable(*rules, sale);
}

// Checks the tender against the payable amount instead of the total the payment state came with.
// It works on a copy, so the caller's state is untouched.
Status OrderService::tenderCovers(const Sale& sale, const PaymentState& payment) {
  PaymentState owed = payment;
  owed.OrderTotal = sale.Payable.Amount;
  if (!owed.IsComplete()) return Fail("payment not complete: " + owed.Remaining().String() + " remaining");
  return Ok();
}

// `result` is filled by the reader during the call. A reply that cannot be read comes back as a
// failure through the same status.
Result<OrderResult> OrderService::post(const Context& ctx, std::string_view store_id, std::string_view action,
                                       const std::string& body) {
  OrderResult result;
  Status sent = deps_.SignIn->Client().Post(ctx, OrdersPath(store_id, action), body,
                                            [&](const jsonx::Value& reply) { return ReadOrderResult(reply, result); });
  if (!sent) return Fail(sent.error());
  return result;
}

// Last step of an online placement: a failure becomes the error staff see, a success is logged and
// published. `with_total` changes only the log entry.
Result<OrderResult> OrderService::placedOnline(const Context& ctx, const Result<OrderResult>& placed,
                                               const Sale& sale, bool with_total) {
  if (!placed) return Fail(Refusal(placed.error(), "place order"));
  if (with_total) {
    deps_.Logger.Info("order placed",
                      {{"order_id", placed->ID}, {"order_number", placed->OrderNumber}, {"total", placed->TotalPrice}});
  } else {
    deps_.Logger.Info("order placed", {{"order_id", placed->ID}, {"order_number", placed->OrderNumber}});
  }
  publishPlacement(ctx, *placed, sale);
  return *placed;
}

// Places a sale and falls back to the offline queue. It captures at once when known to be offline,
// and otherwise posts and captures only if no reply came. A refusal is returned and not captured,
// since the backend would be sent the same body again.
Result<OrderResult> OrderService::PlaceOrderResilient(const Context& ctx, Cart& cart, const PaymentState& payment,
                                                      std::string_view channel_id) {
  auto sale = prepare(cart, &payment, channel_id);
  if (!sale) return Fail(sale.error());
  if (Status covered = tenderCovers(*sale, payment); !covered) return Fail(covered.error());
  // The journal must hold the sale before anything leaves the till; if it cannot, the sale stops
  // here with nothing sent.
  if (Status kept = keep(ctx, *sale); !kept) return Fail(kept.error());
  if (isOffline()) return captured(ctx, *sale, captureOffline(ctx, *sale));

  Result<OrderResult> placed = postLimited(ctx, *sale);
  if (placed || HasReply(placed.error())) return answered(ctx, *sale, placed, false);
  deps_.Logger.Warn("place order failed to reach backend — capturing offline", {{"error", placed.error()}});
  return captured(ctx, *sale, captureOffline(ctx, *sale));
}

// Only the post runs under the time limit. Callers go on with the original context, so a post that
// timed out can still be captured.
Result<OrderResult> OrderService::postLimited(const Context& ctx, const Sale& sale) {
  auto [limited, cancel] = WithTimeout(ctx, deps_.PlaceLimit);
  auto posted = post(limited, sale.Store.ID, "place-order", sale.Sent);
  cancel();
  return posted;
}

// Places online only: there is no offline check, no capture and no PlaceLimit, and a failure goes
// back to the caller.
Result<OrderResult> OrderService::PlaceOrder(const Context& ctx, Cart& cart, const PaymentState& payment,
                                             std::string_view channel_id) {
  auto sale = prepare(cart, &payment, channel_id);
  if (!sale) return Fail(sale.error());
  if (Status covered = tenderCovers(*sale, payment); !covered) return Fail(covered.error());
  if (Status kept = keep(ctx, *sale); !kept) return Fail(kept.error());
  return answered(ctx, *sale, post(ctx, sale->Store.ID, "place-order", sale->Sent), true);
}

// The form the journal stores and Settle later receives. It carries the exact text sent, so a
// second attempt repeats the same body and key.
SentSale OrderService::Sale::Leaving() const {
  return {.Key = State.StationReference, .StoreID = Store.ID, .Body = Sent, .Sale = State};
}

// Succeeds without doing anything when no journal is configured.
Status OrderService::keep(const Context& ctx, const Sale& sale) {
  if (!deps_.Journal) return Ok();
  if (Status kept = deps_.Journal->BeforePlacement(ctx, sale.Leaving()); !kept) {
    return FailWrap(kept.error(), "keep sale");
  }
  return Ok();
}

void OrderService::ended(const Context& ctx, const Sale& sale, PlacementEnd end, std::string_view order_name) {
  if (deps_.Journal) deps_.Journal->PlacementEnded(ctx, sale.Leaving(), end, order_name);
}

Result<OrderResult> OrderService::answered(const Context& ctx, const Sale& sale, const Result<OrderResult>& placed,
                                           bool with_total) {
  if (placed) {
    // The journal entry is named by the order number staff know, or by the ID when the reply has
    // no number.
    ended(ctx, sale, PlacementEnd::kPlaced, placed->OrderNumber.empty() ? placed->ID : placed->OrderNumber);
  } else {
    ended(ctx, sale, PlacementEnd::kRefused, "");
  }
  return placedOnline(ctx, placed, sale, with_total);
}

// Passes the capture's outcome through and closes the journal entry only on success, under the
// local reference.
Result<OrderResult> OrderService::captured(const Context& ctx, const Sale& sale, Result<OrderResult> outcome) {
  // A capture that failed leaves the sale unsettled: no queue holds it, and
  // the backend may or may not have seen the body.
  if (outcome) ended(ctx, sale, PlacementEnd::kCaptured, outcome->OrderNumber);
  return outcome;
}


// Finishes a sale that was journaled but whose end is not known. It looks in the queue first, then
// captures if offline, then posts the stored body under its original key. An unsettled outcome
// carries its reason and leaves the journal entry open for another try.
SettledSale OrderService::Settle(const Context& ctx, const SentSale& sent) {
  Sale sale;
  sale.Store.ID = sent.StoreID;
  // This belongs to whoever is signed in now, perhaps for another store; publishPlacement compares
  // the stores before tracking.
  sale.Analytics = deps_.SignIn->Analytics();
  sale.State = sent.Sale;
  // The body went out under its store's configuration; a till that no
  // longer holds it still keeps the sale, and only the total it reports
  // lacks that store's tax.
  Result<CartPayable> payable = Payable(sent.StoreID, sent.Sale);
  if (!payable) deps_.Logger.Warn("settle sale: its store's configuration is not held", {{"store_id", sent.StoreID}});
  // Falls back to the amount without tax rules, which affects only what a capture reports and not
  // the body sent.
  sale.Payable = payable.value_or(cartPayable(std::nullopt, sent.Sale));
  sale.Sent = sent.Body;
  auto unsettled = [](const Error& why) {
    return SettledSale{.Outcome = SettleOutcome::kUnsettled, .Order = std::nullopt, .Failure = why};
  };
  auto capture = [&] {
    Result<OrderResult> kept = captured(ctx, sale, captureOffline(ctx, sale));
    if (!kept) return unsettled(kept.error());
    return SettledSale{.Outcome = SettleOutcome::kCaptured, .Order = *kept, .Failure = std::nullopt};
  };
  if (deps_.Queue) {
    // Captured before the restart: the queue sends it; the reference is the stored one.
    auto stored = deps_.Queue->GetByIdempotencyKey(ctx, sent.Key);
    // If the queue cannot be read, it is unknown whether it already holds the sale, so nothing is
    // posted.
    if (!stored) return unsettled(stored.error());
    // Capturing again adds no second row: Enqueue reports the key as already queued, and
    // captureOffline takes over the stored local reference.
    if (*stored) return capture();
  }
  if (isOffline()) return capture();
  // Checked after the offline case because a capture needs no session, while a post does.
  if (!hasStaffSession()) return unsettled(ErrNoStaffSession);
  Result<OrderResult> posted = postLimited(ctx, sale);
  if (!posted && !HasReply(posted.error())) {
    deps_.Logger.Warn("settle sale failed to reach backend — capturing offline", {{"error", posted.error()}});
    return capture();
  }
  Result<OrderResult> placed = answered(ctx, sale, posted, false);
  if (!placed) return {.Outcome = SettleOutcome::kRefused, .Order = std::nullopt, .Failure = placed.error()};
  return {.Outcome = SettleOutcome::kPlaced, .Order = *placed, .Failure = std::nullopt};
}

// Saves a draft. With no payment there is no tender check, journal entry or offline capture, and
// no placement is published; a failure is simply returned.
Result<OrderResult> OrderService::SaveOrder(const Context& ctx, Cart& cart, std::string_view channel_id) {
  auto sale = prepare(cart, nullptr, channel_id);
  if (!sale) return Fail(sale.error());
  auto saved = post(ctx, sale->Store.ID, "save-order", ToJSON(sale->Body));
  if (!saved) return Fail(Refusal(saved.error(), "save order"));
  deps_.Logger.Info("order saved (draft)", {{"order_id", saved->ID}, {"order_number", saved->OrderNumber}});
  return saved;
}

// Queues the sale under its station reference and builds the result the till shows in place of a
// backend reply. Calling it again for the same sale is fine, as the key finds the existing row.
Result<OrderResult> OrderService::captureOffline(const Context& ctx, const Sale& sale) {
  if (!deps_.Queue) return Fail(ErrOfflineCaptureUnavailable);
  auto user = deps_.SignIn->User();
  std::optional<std::string> payload = OfflineBody(sale.Sent, user ? user->Email : std::string());
  if (!payload) return Fail(ErrStoredSaleDamaged);
  offline_orders::OfflineOrder order;
  order.IdempotencyKey = sale.State.StationReference;
  order.LocalRef = deps_.LocalRefs ? deps_.LocalRefs() : NewLocalRef();
  order.StoreID = sale.Store.ID;
  order.Payload = std::move(*payload);
  if (Status queued = deps_.Queue->Enqueue(ctx, order); !queued) {
    // An already queued key counts as success, because the sale is held; any other queue failure
    // means it is not.
    if (!Is(queued.error(), offline_orders::ErrAlreadyQueued)) return FailWrap(queued.error(), "queue offline order");
    // Captured before: the reference staff saw and the receipt printed is
    // the stored one.
    auto stored = deps_.Queue->GetByIdempotencyKey(ctx, order.IdempotencyKey);
    if (!stored) return FailWrap(stored.error(), "queue offline order");
    if (*stored) order.LocalRef = (*stored)->LocalRef;
  }
  deps_.Logger.Info("order captured offline", {{"local_ref", order.LocalRef}, {"store_id", sale.Store.ID}});
  if (deps_.Bus) (void)events::Publish(*deps_.Bus, ctx, offline_orders::kChanged);  // a full bus drops it

  const auto now = deps_.Clock ? deps_.Clock->Now() : std::chrono::system_clock::now();
  OrderResult result;
  result.ID = result.OrderNumber = order.LocalRef;
  // No reply exists to take a total from, so the till's own payable amount stands in.
  result.TotalPrice = sale.Payable.Amount.String();
  result.Status = "offline_pending";
  result.CreatedAt = timetext::FormatRFC3339Nano(now);
  result.Offline = true;
  // A reference "abc" becomes "client:abc". SaleKey files a capture under this because local
  // references can repeat.
  result.StationReference = "client:" + order.IdempotencyKey;
  publishPlacement(ctx, result, sale);
  return result;
}

// Announces a placed or captured sale to analytics and to the bus. Either may be skipped without
// affecting the other or the order.
void OrderService::publishPlacement(const Context& ctx, const OrderResult& result, const Sale& sale) {
  const std::string currency = sale.State.Currency();
  // Events carry the attribution of the signed-in store, so a settled sale of another store is not
  // tracked under it.
  if (sale.Analytics.Attribution().StoreID == sale.Store.ID) {
    const std::string& key = sale.State.StationReference;
    // Keyed by the station reference, so a sale that passes here again, as when Settle repeats a
    // capture, is tracked under the same key.
    sale.Analytics.TrackOnce("order_created", key,
                             {{"store_id", sale.Store.ID},
                              {"order_id", result.ID},
                              {"currency", currency},
                              {"channel", std::string("pos")},
                              {"item_count", static_cast<std::int64_t>(sale.State.Items.size())}});
    sale.Analytics.TrackOnce("checkout_paid", key, {{"order_id", result.ID}, {"currency", currency}});
  }
  if (!deps_.Bus) return;
  auto payload = std::make_shared<const kiosk::OrderPlacedPayload>(
      kiosk::OrderPlacedPayload{result.ID, sale.Store.ID, result.TotalPrice, currency});
  (void)events::Publish(*deps_.Bus, ctx, kiosk::kOrderPlaced, std::move(payload));  // a full bus drops it
}

// Sends one queued order and reports what became of it, leaving the row itself to the caller. It
// goes to the row's own store, not the one signed in. Nothing is published here, since
// captureOffline did that when the sale was queued.
OfflineSyncResult OrderService::SyncOfflineOrder(const Context& ctx, const offline_orders::OfflineOrder& order) {
  const std::optional<std::string> body = SendableBody(order);
  if (!body) return {.Outcome = OfflineSyncOutcome::kDamaged, .Order = std::nullopt, .Failure = ErrStoredSaleDamaged};
  auto placed = post(ctx, order.StoreID, "place-order", *body);
  OfflineSyncResult result;
  if (placed) {
    result.Outcome = OfflineSyncOutcome::kPlaced;
    result.Order = std::move(*placed);
  } else {
    // A reply is a decision by the backend, so it counts as refused. Without one the order can be
    // sent again, and its key keeps a repeat from becoming a second order.
    result.Outcome = HasReply(placed.error()) ? OfflineSyncOutcome::kRefused : OfflineSyncOutcome::kRetry;
    result.Failure = placed.error();
  }
  return result;
}

// Returns one page of 20 rows with the backend's count. Pages are numbered from 1: page 1 gives
// offset 0 and page 3 gives 40. An empty status applies no filter.
Result<std::pair<std::vector<OrderSummary>, std::int64_t>> OrderService::ListOrders(const Context& ctx,
                                                                                    std::int64_t page,
                                                                                    std::string_view status) {
  const std::string store_id = deps_.SignIn->StoreID();
  if (store_id.empty()) return Fail(ErrNoStoreSelected);
  std::string path = "/v1/api/stores/" + urlx::PathSegmentEscape(store_id) +
                     "/orders/?limit=20&offset=" + std::to_string(page * 20 - 20);
  if (!status.empty()) path += "&status=" + urlx::QueryEscape(status);
  std::vector<OrderSummary> results;
  std::int64_t count = 0;
  Status listed = deps_.SignIn->Client().Get(
      ctx, path,
      [&](const jsonx::Value& reply) { return ReadOrderList(reply, results, count, {deps_.Logger, "orders"}); });
  if (!listed) return FailWrap(listed.error(), "list orders");
  return std::pair{std::move(results), count};
}

// Reads one order of the signed-in store; the ID is escaped so that a slash in it cannot change
// the path.
Result<OrderDetail> OrderService::GetOrder(const Context& ctx, std::string_view order_id) {
  const std::string store_id = deps_.SignIn->StoreID();
  if (store_id.empty()) return Fail(ErrNoStoreSelected);
  OrderDetail detail;
  Status read = deps_.SignIn->Client().Get(
      ctx, OrdersPath(store_id, "order/" + urlx::PathSegmentEscape(order_id)),
      [&](const jsonx::Value& reply) { return ReadOrderDetail(reply, detail); });
  if (!read) return FailWrap(read.error(), "get order");
  return detail;
}

}  // namespace qb::checkout
