/*
 * Sends the till's app payment requests to the backend and checks the replies before callers may
 * use them. Calls that return a session build a small JSON body and share sessionRequest, which
 * checks the store, sends under a time limit and then checks store, session ID and content.
 * Capability and Lookup read other kinds of reply and carry a shorter form of the same steps. The
 * service keeps no session: callers pass store and session IDs each time, while the selected store
 * and the offline state are asked through callbacks.
 */
#include "internal/modules/checkout/pos_pay/pos_pay_service.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "internal/jsonx/writer.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/modules/checkout/orders/payment_state.h"
#include "internal/modules/checkout/orders/place_order_payload.h"
#include "internal/urlx/escape.h"

namespace qb::checkout {

const Error ErrPosPayOffline = Error::Sentinel("app payments require an internet connection");
const Error ErrPosPayStoreChanged = Error::Sentinel("store changed; reopen checkout");
const Error ErrInvalidPosPayCheckout = Error::Sentinel("invalid checkout");
const Error ErrInvalidTillCollection = Error::Sentinel("invalid till collection");

namespace {

// In bytes: a key of 128 is accepted, one of 129 refused.
constexpr std::size_t kMaxRequestKey = 128;

// Passes calls straight on to the API client. The service depends only on the interface, so
// another implementation can stand in for the network.
class APIClientPosPayAPI final : public PosPayAPI {
 public:
  explicit APIClientPosPayAPI(std::shared_ptr<connect::APIClient> client) : client_(std::move(client)) {}
  qb::Status Get(const Context& ctx, std::string_view path, const connect::Output& out) override {
    return client_->Get(ctx, path, out);
  }
  qb::Status Post(const Context& ctx, std::string_view path, const connect::Body& body,
                  const connect::Output& out) override {
    return client_->Post(ctx, path, body, out);
  }

 private:
  std::shared_ptr<connect::APIClient> client_;
};

// Carries a session that failed validation inside the error, so that the caller can still see what
// the backend sent.
struct RejectedSession final : ErrorDetail {
  explicit RejectedSession(PosPaySession session) : Session(std::move(session)) {}
  PosPaySession Session;
};

// Accepts "42" and "007", refuses "", "0", "-1" and "4a". Digits that do not fit 64 bits fail in
// from_chars. As only digits pass, the text can go into a path without escaping.
bool IsPositiveDecimal(std::string_view text) {
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return false;
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() && value > 0;
}

// "sessions/<id>/" and the action's segment.
std::string SessionSubPath(std::string_view session_id, std::string_view action = {}) {
  // The ID is escaped so that a slash in it cannot add a path segment. ID "s1" with action "shown"
  // gives "sessions/s1/shown/"; without an action it is "sessions/s1/".
  std::string path = "sessions/" + urlx::PathSegmentEscape(session_id) + "/";
  if (!action.empty()) path += std::string(action) + "/";
  return path;
}

// One JSON object written member by member in the order given.
class BodyWriter {
 public:
  BodyWriter() { w_.BeginObject(); }
  BodyWriter& Text(std::string_view key, std::string_view value) {
    w_.Key(key);
    w_.String(value);
    return *this;
  }
  BodyWriter& Int(std::string_view key, std::int64_t value) {
    w_.Key(key);
    w_.Int(value);
    return *this;
  }
  // Writes the key and hands out the writer for a nested value; the caller must write exactly one
  // value before the next member.
  jsonx::Writer& Member(std::string_view key) {
    w_.Key(key);
    return w_;
  }
  // Closes the object, so it is called once and last.
  std::string Take() {
    w_.EndObject();
    return w_.Take();
  }

 private:
  jsonx::Writer w_;
};

}  // namespace

std::shared_ptr<PosPayAPI> NewAPIClientPosPayAPI(std::shared_ptr<connect::APIClient> client) {
  return std::make_shared<APIClientPosPayAPI>(std::move(client));
}

// Null for errors without a rejected session. The pointer refers into the error's detail, so the
// error must be kept for as long as the session is used.
const PosPaySession* RejectedPosPaySession(const Error& error) {
  const auto* rejected = error.Detail<RejectedSession>();
  return rejected == nullptr ? nullptr : &rejected->Session;
}

PosPayService::PosPayService(AnalyticsFn analytics, std::shared_ptr<PosPayAPI> api, OfflineFn offline,
                             StoreIDFn store_id, StorefrontHosts storefronts,
                             Context::Clock::duration request_limit)
    : analytics_(std::move(analytics)),
      api_(std::move(api)),
      offline_(std::move(offline)),
      storeID_(std::move(store_id)),
      storefronts_(std::move(storefronts)),
      requestLimit_(request_limit) {}

std::string PosPayService::StoreID() const { return storeID_ ? storeID_() : std::string(); }

// Without a store callback the answer is no, even for an empty ID, and since basePath asks here,
// no request is then sent.
bool PosPayService::storeStillSelected(std::string_view store_id) const {
  return storeID_ && storeID_() == store_id;
}

// The gate before each request. The store is checked before the connection, so a changed store is
// reported as such even when offline. A missing offline callback counts as online.
Result<std::string> PosPayService::basePath(std::string_view store_id) const {
  if (!IsPositiveDecimal(store_id) || !storeStillSelected(store_id)) return Fail(ErrPosPayStoreChanged);
  if (offline_ && offline_()) return Fail(ErrPosPayOffline);
  return "/v1/api/pos-pay/store/" + std::string(store_id);
}

// An empty body option sends a GET, one with text a POST. A non-empty session_id must come back in
// the reply; Mint passes none, as the ID is only born with its reply.
Result<PosPaySession> PosPayService::sessionRequest(const Context& ctx, std::string_view store_id,
                                                    std::string_view sub_path, std::string_view session_id,
                                                    const connect::Body& body) const {
  auto base = basePath(store_id);
  if (!base) return Fail(base.error());
  const std::string path = *base + "/" + std::string(sub_path);
  PosPaySession session;
  // Fills the local session by reference while the API call runs, so session must be declared
  // before it and outlive the call.
  const connect::Output read = [&](const jsonx::Value& reply) { return ReadPosPaySession(reply, session); };
  auto [limited, cancel] = WithTimeout(ctx, requestLimit_);
  const qb::Status sent = body ? api_->Post(limited, path, body, read) : api_->Get(limited, path, read);
  cancel();
  if (!sent) return Fail(sent.error());
  // The store may have changed while the request was under way, so it is asked again and the reply
  // dropped. The backend may have acted on the request all the same.
  if (!storeStillSelected(store_id)) return Fail(ErrPosPayStoreChanged);
  // A reply about another session is refused before its content is looked at.
  if (!session_id.empty() && session.ID != session_id) return Fail(ErrInvalidPosPayResponse);
  if (const qb::Status valid = ValidatePosPaySession(session, store_id, storefronts_); !valid) {
    // Fails with the validator's own error and adds the session to it, for RejectedPosPaySession
    // to find.
    return Fail(valid.error().WithDetail(std::make_shared<RejectedSession>(std::move(session))));
  }
  return session;
}

// Store and connection are checked before sending only; the answer comes back even if another
// store has been selected meanwhile.
Result<PosPayCapability> PosPayService::Capability(const Context& ctx, std::string_view store_id) const {
  auto base = basePath(store_id);
  if (!base) return Fail(base.error());
  PosPayCapability capability;
  auto [limited, cancel] = WithTimeout(ctx, requestLimit_);
  const qb::Status read = api_->Get(limited, *base + "/capability/", [&](const jsonx::Value& reply) {
    return ReadPosPayCapability(reply, capability);
  });
  cancel();
  if (!read) return Fail(read.error());
  return capability;
}

Result<PosPaySession> PosPayService::Mint(const Context& ctx, std::string_view store_id,
                                          std::string_view request_key, Cart& cart, std::string_view channel_id,
                                          std::string_view entry_mode) const {
  // Refused before anything is sent: an empty or overlong request key, an empty cart, or an entry
  // mode other than the two known ones.
  if (request_key.empty() || request_key.size() > kMaxRequestKey || cart.IsEmpty() ||
      (entry_mode != "qr" && entry_mode != "push")) {
    return Fail(ErrInvalidPosPayCheckout);
  }
  cart.StationReference();  // the draft's idempotency key
  // Left at its default, so the draft is built without any payment taken at the till.
  const PaymentState no_tender;
  BodyWriter body;
  // The snapshot is taken only now, after the station reference was asked for, so that the draft
  // is built from a cart that already has one.
  WriteJSON(body.Member("draft"), buildPlaceOrderPayload(cart.Snapshot(), &no_tender, channel_id));
  body.Text("request_key", request_key).Text("placed_via", "brenk").Text("entry_mode", entry_mode);
  return sessionRequest(ctx, store_id, "mint/", {}, body.Take());
}

Result<PosPaySession> PosPayService::Status(const Context& ctx, std::string_view store_id,
                                            std::string_view session_id) const {
  if (const qb::Status valid = CheckSessionID(session_id); !valid) return Fail(valid.error());
  // No body, so this is a plain GET that changes nothing by itself.
  return sessionRequest(ctx, store_id, SessionSubPath(session_id), session_id, std::nullopt);
}

Result<PosPaySession> PosPayService::Shown(const Context& ctx, std::string_view store_id,
                                           std::string_view session_id) const {
  if (const qb::Status valid = CheckSessionID(session_id); !valid) return Fail(valid.error());
  // The empty JSON object makes this a POST; without a body sessionRequest would send a GET.
  return sessionRequest(ctx, store_id, SessionSubPath(session_id, "shown"), session_id, "{}");
}

// Tries Shown first, whose reply already is the session. After any failure there it asks for the
// plain status, and the caller sees only that result. Each of the two requests has its own time
// limit, so a poll can take up to twice as long as one.
Result<PosPaySession> PosPayService::PollShown(const Context& ctx, std::string_view store_id,
                                               std::string_view session_id) const {
  auto shown = Shown(ctx, store_id, session_id);
  if (shown) return shown;
  return Status(ctx, store_id, session_id);
}

Result<PosPayLookup> PosPayService::Lookup(const Context& ctx, std::string_view store_id,
                                           std::string_view session_id, std::string_view phone) const {
  auto base = basePath(store_id);
  if (!base) return Fail(base.error());
  if (const qb::Status valid = CheckSessionID(session_id); !valid) return Fail(valid.error());
  PosPayLookup lookup;
  auto [limited, cancel] = WithTimeout(ctx, requestLimit_);
  // The phone number travels in the body, not in the path.
  const qb::Status sent =
      api_->Post(limited, *base + "/" + SessionSubPath(session_id, "lookup-phone"), BodyWriter().Text("phone", phone).Take(),
                 [&](const jsonx::Value& reply) { return ReadPosPayLookup(reply, lookup); });
  cancel();
  // The customer's details are shown only in the store they were asked for.
  if (!storeStillSelected(store_id)) return Fail(ErrInvalidPosPayResponse);
  if (!sent) return Fail(sent.error());
  return lookup;
}

Result<PosPaySession> PosPayService::Invite(const Context& ctx, std::string_view store_id,
                                            std::string_view session_id, std::string_view phone) const {
  if (const qb::Status valid = CheckSessionID(session_id); !valid) return Fail(valid.error());
  // The key is derived from the session, "invite:s1" for session "s1", so each invitation of that
  // session repeats the same key, whatever the phone number.
  std::string body = BodyWriter().Text("phone", phone).Text("request_key", "invite:" + std::string(session_id)).Take();
  return sessionRequest(ctx, store_id, SessionSubPath(session_id, "invite"), session_id, std::move(body));
}

Result<PosPaySession> PosPayService::Collect(const Context& ctx, std::string_view store_id,
                                             std::string_view session_id, std::string_view request_key,
                                             std::int64_t payment_method_id, std::int64_t amount_minor) const {
  if (const qb::Status valid = CheckSessionID(session_id); !valid) return Fail(valid.error());
  // The amount is in minor units, so 450 stands for 4.50 in a currency with two decimals. Zero and
  // negative values are refused here, before a request is made.
  if (request_key.empty() || payment_method_id <= 0 || amount_minor <= 0) return Fail(ErrInvalidTillCollection);
  std::string body = BodyWriter()
                         .Text("request_key", request_key)
                         .Int("payment_method_id", payment_method_id)
                         .Int("amount_minor", amount_minor)
                         .Take();
  return sessionRequest(ctx, store_id, SessionSubPath(session_id, "collect"), session_id, std::move(body));
}

Result<PosPaySession> PosPayService::Cancel(const Context& ctx, std::string_view store_id,
                                            std::string_view session_id, std::string_view reason) const {
  if (const qb::Status valid = CheckSessionID(session_id); !valid) return Fail(valid.error());
  // The reason is sent as given, even when empty.
  return sessionRequest(ctx, store_id, SessionSubPath(session_id, "cancel"), session_id,
                        BodyWriter().Text("reason", reason).Take());
}

Result<PosPaySession> PosPayService::ConfirmTillRefund(const Context& ctx, std::string_view store_id,
                                                       std::string_view session_id, std::int64_t payment_id) const {
  if (const qb::Status valid = CheckSessionID(session_id); !valid) return Fail(valid.error());
  if (payment_id <= 0) return Fail(ErrInvalidPosPayResponse);
  // Built from session and payment alone: session "s1" and payment 12 give "till-return:s1:12" on
  // every attempt, so a retry names the same refund.
  const std::string reference = "till-return:" + std::string(session_id) + ":" + std::to_string(payment_id);
  std::string body = BodyWriter().Int("payment_id", payment_id).Text("reference", reference).Take();
  auto session =
      sessionRequest(ctx, store_id, SessionSubPath(session_id, "confirm-till-refund"), session_id, std::move(body));
  // Reported only after the reply passed the checks, and the result is returned whether or not
  // anything was reported.
  if (session) reportTillRefunds(store_id, *session, payment_id);
  return session;
}

void PosPayService::reportTillRefunds(std::string_view store_id, const PosPaySession& session,
                                      std::int64_t payment_id) const {
  if (!analytics_) return;
  const analytics::Facade facade = analytics_();
  // The facade's attribution may already belong to another store; the refund is then left out
  // instead of being counted there.
  if (facade.Attribution().StoreID != store_id) return;
  // The session holds payment IDs as text, so the number is converted once for the comparison.
  const std::string payment = std::to_string(payment_id);
  for (const PosPayTillRefund& refund : session.TillRefunds) {
    // Only the payment just confirmed counts, and only once the backend calls it refunded. Other
    // refunds in the same session are left to their own confirmation.
    if (refund.PaymentID != payment || refund.Status != "refunded") continue;
    analytics::Properties properties{{"store_id", std::string(store_id)}};
    // The order ID may be absent or empty; the event then goes out without it.
    if (session.OrderID && !session.OrderID->empty()) properties.emplace("order_id", *session.OrderID);
    // Session and payment form the key, "s1:12" for example, so confirming the same refund again
    // comes with the same key and is not a new event.
    facade.TrackOnce("order_refunded", session.ID + ":" + refund.PaymentID, std::move(properties));
  }
}

}  // namespace qb::checkout
