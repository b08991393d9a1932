/*
 * Keeps one WebSocket to the backend for a store's incoming orders and turns pushed messages into
 * bus events. Run hands connectAndRun to the reconnect helper, which calls it again after each
 * back-off. One call loads the credentials, dials, then serves a read loop and a heartbeat loop
 * over the same connection until it ends. The read loop decodes a message and gives it to
 * handleMessage, which picks the topic. The state string is the data shared with outside callers,
 * so it is touched only under mu_.
 */
#include "internal/modules/incoming_orders/socket/orders_ws.h"

#include <mutex>
#include <utility>

#include "internal/clock/ticker.h"
#include "internal/events/topic.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/client/seconds_text.h"
#include "internal/modules/incoming_orders/model/topics.h"
#include "internal/modules/incoming_orders/socket/orders_ws_message.h"
#include "internal/urlx/escape.h"
#include "internal/utf8/utf8.h"
#include "internal/wsx/conn.h"
#include "internal/wsx/reconnect_backoff.h"
#include "internal/wsx/serve.h"

namespace qb::incoming_orders {

// The header's extern declaration gives this const external linkage; on its own, a const at
// namespace scope would be private to this file.
const Error ErrUnencrypted = Error::Sentinel("refusing an unencrypted connection");

namespace {

// Sent as an ordinary text message by heartbeatLoop. A "pong" message is dropped by handleMessage.
constexpr std::string_view kPing = R"({"type":"ping"})";
// How much of an entry that does not read goes into the log.
constexpr std::size_t kLoggedEntryBytes = 64;

}  // namespace

// The bus may be null, in which case nothing is published. The api, auth and clock pointers are
// dereferenced without a check and must be set.
ordersWSClient::ordersWSClient(std::shared_ptr<connect::APIClient> api, std::shared_ptr<connect::AuthStore> auth,
                               std::shared_ptr<events::Bus> bus, logging::Logger logger, std::string appVersion,
                               std::shared_ptr<clock::Clock> clock, wsx::Timeouts timeouts)
    : api_(std::move(api)),
      auth_(std::move(auth)),
      bus_(std::move(bus)),
      logger_(std::move(logger)),
      appVersion_(std::move(appVersion)),
      clock_(std::move(clock)),
      timeouts_(timeouts) {}

// Returns a copy made under the shared lock, so other threads can poll it while Run changes the
// state.
std::string ordersWSClient::State() const {
  std::shared_lock lock(mu_);
  return state_;
}

// Publishes only real changes: setting the state it already has returns early. The swap happens
// under the lock, the publishing after it, so mu_ is never held during a call into the bus.
void ordersWSClient::setState(std::string_view state) {
  std::string old;
  {
    std::unique_lock lock(mu_);
    old = std::exchange(state_, std::string(state));
  }
  if (old == state || !bus_) return;
  // A full bus drops the notice; State() still answers.
  (void)events::Publish(*bus_, Context::Background(), kWSStateChanged, WSStatePayload{.State = std::string(state)});
}

void ordersWSClient::Run(const Context& ctx) {
  wsx::KeepReconnecting(
      ctx, *clock_, wsx::PushChannelBackoff(),
      [&] {
        setState(kWSConnecting);
        return connectAndRun(ctx);
      },
      [&](const Error& ended, clock::Duration wait) {
        logger_.Warn("incoming orders websocket disconnected",
                     {{"error", ended}, {"reconnect_in", connect::SecondsText(wait)}});
        setState(kWSDisconnected);
      });
  // Nobody may take a channel that is gone for a live one; the module's
  // tasks are ending, so nobody listens for the event either.
  std::unique_lock lock(mu_);
  // Written directly because setState would publish the change.
  state_ = kWSDisconnected;
}

// The checks run from cheapest to dearest before any dialling, and each failure carries its own
// text, which Run logs. Credentials are loaded on every attempt, so a redial uses whatever the
// store holds by then.
Error ordersWSClient::connectAndRun(const Context& ctx) {
  auto credentials = auth_->Load(ctx);
  if (!credentials) return Wrap(credentials.error(), "load credentials");
  if (credentials->StoreID.empty()) return Error("device not paired (no store_id)");
  // The device token goes only where it travels encrypted.
  if (!api_->CredentialsAllowed()) return Wrap(ErrUnencrypted, "dial");

  // Escaping keeps the store id within one path segment: "4/2 x" becomes "4%2F2%20x" instead of
  // adding a segment.
  const std::string url =
      api_->WebSocketBase() + "/ws/incoming-orders/" + urlx::PathSegmentEscape(credentials->StoreID) + "/";
  auto dialed = wsx::Conn::Dial(ctx, url,
                                {.headers = {{"Authorization", "FartiZuihsy " + credentials->AccessToken},
                                             {"X-App-Version", appVersion_}},
                                 .read_limit = kMaxOrdersMessage,
                                 .timeouts = timeouts_});
  if (!dialed) return Wrap(dialed.error(), "dial");
  // This frame owns the connection while both loops and the closing callback use it by reference,
  // so it must outlive them all.
  std::unique_ptr<wsx::Conn> conn = std::move(*dialed);
  setState(kWSConnected);
  logger_.Info("incoming orders websocket connected", {{"store_id", credentials->StoreID}});

  // The closing callback matters for shutdown: readLoop does not watch the context while it reads,
  // so closing the connection is what makes its Read return.
  return wsx::ServeConnection(
      ctx, logger_, "panic in incoming orders ws ",
      {{"readLoop", [&](const Context& conn_ctx) { return readLoop(conn_ctx, *conn); }},
       {"heartbeatLoop", [&](const Context& conn_ctx) { return heartbeatLoop(conn_ctx, *conn); }}},
      [&] { conn->Close(wsx::kCloseNormal, "shutdown"); });
}

// Leaves only with an error, either from the connection or from a message that does not decode.
Error ordersWSClient::readLoop(const Context& conn_ctx, wsx::Conn& conn) {
  for (;;) {
    // Reads end when the connection closes, so that a cancelled run still
    // says goodbye with its close frame.
    auto text = conn.Read(Context::Background());
    if (!text) return Wrap(text.error(), "read");
    auto message = decodeWSMessage(*text);
    // A message that does not decode ends the connection and leads to a redial, whereas a bad
    // "entry" inside a readable message is handled in handleMessage and keeps it open.
    if (!message) {
      conn.Close(wsx::kCloseInvalidPayload, "failed to unmarshal JSON");
      return Wrap(message.error(), "read");
    }
    logger_.Debug("incoming orders ws message", {{"type", message->Type}});
    handleMessage(conn_ctx, *message);
  }
}

Error ordersWSClient::heartbeatLoop(const Context& conn_ctx, wsx::Conn& conn) {
  clock::Ticker ticker(*clock_, wsx::kHeartbeatInterval);
  for (;;) {
    // The ticker is waited on first, so the first ping goes out one full interval after
    // connecting. A cancelled context ends the wait with an error, which ends the loop.
    if (auto ticked = ticker.Wait(conn_ctx); !ticked) return ticked.error();
    if (auto written = conn.Write(conn_ctx, std::string(kPing)); !written) {
      return Wrap(written.error(), "heartbeat write");
    }
  }
}

// Types are compared exactly, so "Order_Progress" reaches the warning at the end. Texts missing
// from a message arrive as empty strings and the event is still published.
void ordersWSClient::handleMessage(const Context& conn_ctx, const wsMessage& message) {
  // A full bus drops the event; the count poll and the next refresh catch up.
  const auto publish = [&](const auto& topic, auto payload) {
    if (bus_) (void)events::Publish(*bus_, conn_ctx, topic, std::move(payload));
  };
  if (message.Type == "pong") return;
  if (message.Type == "new_order") {
    Result<IncomingOrderEntry> entry =
        message.Entry ? ParseEntry(*message.Entry) : Result<IncomingOrderEntry>(Fail("no entry"));
    if (!entry) {
      // Only the start of what came: a hostile entry could be megabytes.
      const std::string raw = message.Entry.value_or("");
      logger_.Warn("failed to parse new_order entry; falling back to a refresh",
                   {{"error", entry.error()},
                    {"raw", utf8::CutToBytes(raw, kLoggedEntryBytes)},
                    {"raw_bytes", static_cast<std::int64_t>(raw.size())}});
      // The event goes out without an Entry, so subscribers still learn that an order came and can
      // refresh.
      return publish(kOrderReceived, OrderReceivedPayload{});
    }
    // Logged before publishing because the next statement moves the entry away.
    logger_.Info("incoming order pushed over websocket",
                 {{"entry_id", entry->ID}, {"channel", entry->Channel}, {"status", entry->Status}});
    return publish(kOrderReceived, OrderReceivedPayload{.Entry = std::move(*entry)});
  }
  if (message.Type == "order_expired") return publish(kOrderExpired, OrderExpiredPayload{.EntryID = message.EntryID});
  if (message.Type == "order_acted_on") {
    return publish(kOrderActedOn, OrderActedOnPayload{
                                      .EntryID = message.EntryID,
                                      .NewStatus = message.NewStatus,
                                      .ActedOnBy = message.ActedOnBy,
                                  });
  }
  if (message.Type == "order_progress") {
    return publish(kOrderProgress, OrderProgressPayload{
                                       .EntryID = message.EntryID,
                                       .OrderStatus = message.OrderStatus,
                                       .ActedOnBy = message.ActedOnBy,
                                   });
  }
  logger_.Warn("unknown incoming orders ws message type", {{"type", message.Type}});
}

}  // namespace qb::incoming_orders
