#pragma once

#include <cstddef>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/wsx/reconnect_backoff.h"

namespace qb::connect {
class APIClient;
class AuthStore;
}  // namespace qb::connect
namespace qb::events {
class Bus;
}
namespace qb::wsx {
class Conn;
}

namespace qb::incoming_orders {

struct wsMessage;

// The states of the orders WebSocket, as "incoming_orders.ws_state_changed"
// carries them.
inline constexpr std::string_view kWSDisconnected = "disconnected";
inline constexpr std::string_view kWSConnecting = "connecting";
inline constexpr std::string_view kWSConnected = "connected";

// "refusing an unencrypted connection": the REST base is plain http to
// another machine, where the device token would travel in the clear.
extern const Error ErrUnencrypted;

// Largest message the backend may push; a larger one closes with 1009.
inline constexpr std::size_t kMaxOrdersMessage = std::size_t{1} << 20;

// The push channel of the paired store's online orders: one WebSocket kept
// open while Run runs, redialled with back-off. Each pushed message becomes
// an event of its own topic; the client never touches the actionable set.
class ordersWSClient {
 public:
  // `api` gives the base URL and whether credentials may go there; the
  // pairing credentials give the store and the device token. `timeouts` are
  // for tests.
  ordersWSClient(std::shared_ptr<connect::APIClient> api, std::shared_ptr<connect::AuthStore> auth,
                 std::shared_ptr<events::Bus> bus, logging::Logger logger, std::string appVersion,
                 std::shared_ptr<clock::Clock> clock, wsx::Timeouts timeouts = wsx::kPushChannelTimeouts);
  ordersWSClient(const ordersWSClient&) = delete;
  ordersWSClient& operator=(const ordersWSClient&) = delete;

  // Connects and reconnects until the context ends; then the state reads
  // "disconnected", without an event.
  void Run(const Context& ctx);
  std::string State() const;

  // One connection, from dial to close; returns what ended it.
  Error connectAndRun(const Context& ctx);

 private:
  void setState(std::string_view state);
  Error readLoop(const Context& conn_ctx, wsx::Conn& conn);
  Error heartbeatLoop(const Context& conn_ctx, wsx::Conn& conn);
  void handleMessage(const Context& conn_ctx, const wsMessage& message);

  std::shared_ptr<connect::APIClient> api_;
  std::shared_ptr<connect::AuthStore> auth_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  const std::string appVersion_;
  std::shared_ptr<clock::Clock> clock_;
  const wsx::Timeouts timeouts_;

  mutable std::shared_mutex mu_;  // guards state_
  std::string state_{kWSDisconnected};
};

}  // namespace qb::incoming_orders
