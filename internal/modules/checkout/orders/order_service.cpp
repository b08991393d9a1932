#include "internal/modules/checkout/orders/order_service.h"

#include <algorithm>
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
const Error ErrOfflineCaptureUnavailable = Error::Sentinel("offline capture unavailable");
const Error ErrStoredSaleDamaged = Error::Sentinel("stored sale is damaged");

// One sale as the operations see it: the store, the cart's state and the body.
struct OrderService::Sale {
  auth::StoreInfo Store;
  analytics::Facade Analytics;
  const Cart* Live = nullptr;  // for the journal
  CartSnapshot State;
  CartPayable Payable;  // of State
  placeOrderPayload Body;
};

namespace {

std::string OrdersPath(std::string_view store_id, std::string_view action) {
  return "/v1/api/orders/" + urlx::PathSegmentEscape(store_id) + "/" + std::string(action) + "/";
}

// "OFFLINE-" and the first 4 hexadecimal digits of a random UUID, upper case.
std::string NewLocalRef() {
  std::string hex;
  for (char c : ids::NewUUIDv4()) {
    if (c != '-') hex += AsciiUpper(c);
    if (hex.size() == 4) break;
  }
  return "OFFLINE-" + hex;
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
  if (Result<std::string_view> text = key->AsText(); !text || *text != order.IdempotencyKey) return std::nullopt;
  const auto& members = document->Root().Members();
  if (std::ranges::any_of(members, [](const jsonx::Member& m) { return m.key == "placed_via"; })) return payload;
  jsonx::Writer w;
  w.BeginObject();
  for (const jsonx::Member& member : members) {
    w.Key(member.key);
    w.Raw(member.value);
  }
  w.Key("placed_via");
  w.String("brenk");
  w.EndObject();
  return w.Take();
}

bool HasReply(const Error& failure) { return connect::AsAPIError(failure) != nullptr; }

// A refusal: the validation messages as an OrderError, else `step: cause`.
Error Refusal(const Error& failure, std::string_view step) {
  if (auto refused = OrderErrorFromReply(failure)) return *refused;
  return Wrap(failure, step);
}

}  // namespace

OrderService::OrderService(OrderServiceDeps deps) : deps_(std::move(deps)) {}

bool OrderService::isOffline() const {
  return deps_.Queue && deps_.Reachability && deps_.Reachability->DefinitelyOffline();
}

bool OrderService::hasStaffSession() const { return !deps_.SignIn->Client().UserToken().empty(); }

Result<OrderService::Sale> OrderService::prepare(Cart& cart, const PaymentState* payment,
                                                 std::string_view channel_id) const {
  auto store = deps_.SignIn->Store();
  if (!store || store->ID.empty()) return Fail(ErrNoStoreSelected);
  if (cart.IsEmpty()) return Fail(ErrCartEmpty);
  cart.StationReference();  // made once per cart; the snapshot carries it
  Sale sale;
  sale.Store = std::move(*store);
  sale.Analytics = deps_.SignIn->Analytics();
  sale.Live = &cart;
  sale.State = cart.Snapshot();
  sale.Payable = Payable(sale.State);
  sale.Body = buildPlaceOrderPayload(sale.State, payment, channel_id);
  return sale;
}

CartPayable OrderService::Payable(const CartSnapshot& sale) const {
  return cartPayable(deps_.TaxRuleset ? deps_.TaxRuleset() : std::nullopt, sale);
}

Status OrderService::tenderCovers(const Sale& sale, const PaymentState& payment) {
  PaymentState owed = payment;
  owed.OrderTotal = sale.Payable.Amount;
  if (!owed.IsComplete()) return Fail("payment not complete: " + owed.Remaining().String() + " remaining");
  return Ok();
}

Result<OrderResult> OrderService::post(const Context& ctx, std::string_view store_id, std::string_view action,
                                       const std::string& body) {
  OrderResult result;
  Status sent = deps_.SignIn->Client().Post(ctx, OrdersPath(store_id, action), body,
                                            [&](const jsonx::Value& reply) { return ReadOrderResult(reply, result); });
  if (!sent) return Fail(sent.error());
  return result;
}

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

Result<OrderResult> OrderService::PlaceOrderResilient(const Context& ctx, Cart& cart, const PaymentState& payment,
                                                      std::string_view channel_id) {
  auto sale = prepare(cart, &payment, channel_id);
  if (!sale) return Fail(sale.error());
  if (Status covered = tenderCovers(*sale, payment); !covered) return Fail(covered.error());
  if (Status kept = keep(ctx, *sale); !kept) return Fail(kept.error());
  if (isOffline()) return taken(ctx, *sale, captureOffline(ctx, *sale));

  Result<OrderResult> placed = [&] {
    auto [limited, cancel] = WithTimeout(ctx, deps_.PlaceLimit);
    auto posted = post(limited, sale->Store.ID, "place-order", ToJSON(sale->Body));
    cancel();
    return posted;
  }();
  if (placed || HasReply(placed.error())) return taken(ctx, *sale, placedOnline(ctx, placed, *sale, false));
  deps_.Logger.Warn("place order failed to reach backend — capturing offline", {{"error", placed.error()}});
  return taken(ctx, *sale, captureOffline(ctx, *sale));
}

Result<OrderResult> OrderService::PlaceOrder(const Context& ctx, Cart& cart, const PaymentState& payment,
                                             std::string_view channel_id) {
  auto sale = prepare(cart, &payment, channel_id);
  if (!sale) return Fail(sale.error());
  if (Status covered = tenderCovers(*sale, payment); !covered) return Fail(covered.error());
  if (Status kept = keep(ctx, *sale); !kept) return Fail(kept.error());
  return taken(ctx, *sale, placedOnline(ctx, post(ctx, sale->Store.ID, "place-order", ToJSON(sale->Body)), *sale, true));
}

Status OrderService::keep(const Context& ctx, const Sale& sale) {
  if (!deps_.Journal) return Ok();
  if (Status kept = deps_.Journal->BeforePlacement(ctx, *sale.Live, sale.State); !kept) {
    return FailWrap(kept.error(), "save active cart");
  }
  return Ok();
}

Result<OrderResult> OrderService::taken(const Context& ctx, const Sale& sale, Result<OrderResult> outcome) {
  if (outcome && deps_.Journal) deps_.Journal->PlacementTaken(ctx, *sale.Live, sale.State);
  return outcome;
}

Result<OrderResult> OrderService::SaveOrder(const Context& ctx, Cart& cart, std::string_view channel_id) {
  auto sale = prepare(cart, nullptr, channel_id);
  if (!sale) return Fail(sale.error());
  auto saved = post(ctx, sale->Store.ID, "save-order", ToJSON(sale->Body));
  if (!saved) return Fail(Refusal(saved.error(), "save order"));
  deps_.Logger.Info("order saved (draft)", {{"order_id", saved->ID}, {"order_number", saved->OrderNumber}});
  return saved;
}

Result<OrderResult> OrderService::captureOffline(const Context& ctx, const Sale& sale) {
  if (!deps_.Queue) return Fail(ErrOfflineCaptureUnavailable);
  placeOrderPayload body = sale.Body;
  body.OfflineReconciliation = true;
  if (auto user = deps_.SignIn->User()) body.ActingCashierEmail = user->Email;

  offline_orders::OfflineOrder order;
  order.IdempotencyKey = body.IdempotencyKey;
  order.LocalRef = deps_.LocalRefs ? deps_.LocalRefs() : NewLocalRef();
  order.StoreID = sale.Store.ID;
  order.Payload = ToJSON(body);
  if (Status queued = deps_.Queue->Enqueue(ctx, order); !queued) {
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
  result.TotalPrice = sale.Payable.Amount.String();
  result.Status = "offline_pending";
  result.CreatedAt = timetext::FormatRFC3339Nano(now);
  result.Offline = true;
  result.StationReference = "client:" + order.IdempotencyKey;
  publishPlacement(ctx, result, sale);
  return result;
}

void OrderService::publishPlacement(const Context& ctx, const OrderResult& result, const Sale& sale) {
  const std::string currency = sale.State.Currency();
  if (sale.Analytics.Attribution().StoreID == sale.Store.ID) {
    const std::string& key = sale.State.StationReference;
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

OfflineSyncResult OrderService::SyncOfflineOrder(const Context& ctx, const offline_orders::OfflineOrder& order) {
  const std::optional<std::string> body = SendableBody(order);
  if (!body) return {.Outcome = OfflineSyncOutcome::kDamaged, .Order = std::nullopt, .Failure = ErrStoredSaleDamaged};
  auto placed = post(ctx, order.StoreID, "place-order", *body);
  OfflineSyncResult result;
  if (placed) {
    result.Outcome = OfflineSyncOutcome::kPlaced;
    result.Order = std::move(*placed);
  } else {
    result.Outcome = HasReply(placed.error()) ? OfflineSyncOutcome::kRefused : OfflineSyncOutcome::kRetry;
    result.Failure = placed.error();
  }
  return result;
}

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
      ctx, path, [&](const jsonx::Value& reply) { return ReadOrderList(reply, results, count); });
  if (!listed) return FailWrap(listed.error(), "list orders");
  return std::pair{std::move(results), count};
}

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
