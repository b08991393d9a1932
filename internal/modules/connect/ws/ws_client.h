#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/logging/logger.h"
#include "internal/modules/connect/client/auth_store.h"
#include "internal/modules/connect/endpoints/diagnostics.h"
#include "internal/modules/connect/ws/ws_message.h"
#include "internal/modules/print/cloud_ports.h"
#include "internal/wsx/reconnect_backoff.h"

namespace qb::events {
class Bus;
}
namespace qb::wsx {
class Conn;
}

namespace qb::connect {

// "disconnected", "connecting" or "connected".
using ConnectionState = std::string;
inline const ConnectionState kStateDisconnected = "disconnected";
inline const ConnectionState kStateConnecting = "connecting";
inline const ConnectionState kStateConnected = "connected";

// "not connected": a send while the device WebSocket is not open; nothing is
// queued.
extern const Error ErrNotConnected;

// Largest incoming frame of the device WebSocket.
inline constexpr std::size_t kMaxIncomingFrame = 32768;

// The backend's push channel to this till: one authenticated WebSocket kept
// open while Run runs, redialled with back-off, with a heartbeat carrying the
// till's diagnostics. A dial stage without an answer, or a connection on
// which nothing arrives, fails the attempt at its bound. Every incoming message goes to the message handler on
// the connection's read task, one at a time. Also carries the till's reports
// on backend print jobs and failovers.
class WSClient final : public print::JobAcknowledger,
                       public print::JobStatusReporter,
                       public print::FailoverReporter {
 public:
  // `conn_ctx` ends with the connection the message came on.
  using MessageHandler = std::function<void(const Context& conn_ctx, const WSMessage& message)>;
  using DiagnosticsFunc = std::function<Diagnostics(const Context& ctx)>;
  using RefreshFunc = std::function<Status(const Context& ctx)>;

  // `base_url` is the REST base; its scheme becomes "wss://" or "ws://". The
  // bus may be absent. `timeouts` are for tests.
  WSClient(std::string base_url, std::shared_ptr<AuthStore> auth_store, std::shared_ptr<events::Bus> bus,
           logging::Logger logger, std::string app_version, std::shared_ptr<clock::Clock> clock,
           wsx::Timeouts timeouts = wsx::kPushChannelTimeouts);
  ~WSClient() override;
  WSClient(const WSClient&) = delete;
  WSClient& operator=(const WSClient&) = delete;

  // Set before Run.
  void SetMessageHandler(MessageHandler handler);
  void SetDiagnosticsFunc(DiagnosticsFunc diagnostics);
  // Renews the device access token before a dial when it is about to expire.
  void SetRefreshToken(RefreshFunc refresh);

  ConnectionState State() const;

  // Keeps the connection until the context ends; then the state is
  // "disconnected".
  void Run(const Context& ctx);

  // One message as one frame; ErrNotConnected without a connection.
  [[nodiscard]] Status Send(const Context& ctx, const WSMessage& message);
  [[nodiscard]] Status SendJobAck(const Context& ctx, std::string_view job_id) override;
  [[nodiscard]] Status SendJobStatus(const Context& ctx, std::string_view job_id, std::string_view status,
                                     std::string_view error_text, int attempts) override;
  [[nodiscard]] Status SendFailoverResult(const Context& ctx, std::string_view job_id, std::string_view action,
                                          std::string_view error_text) override;

 private:
  class Connection;

  // One attempt: dial, then serve until the connection fails; always an error.
  Error connectAndServe(const Context& ctx);
  // The loops of an open connection; each returns what ended it.
  Error readLoop(const Context& conn_ctx, wsx::Conn& conn, const MessageHandler& handler);
  Error heartbeatLoop(const Context& conn_ctx, wsx::Conn& conn);
  void setState(const ConnectionState& state);
  Status sendFrame(const Context& ctx, std::string frame);

  const std::string baseURL_;  // the WebSocket base
  const bool credentialsAllowed_;
  std::shared_ptr<AuthStore> authStore_;
  std::shared_ptr<events::Bus> bus_;
  logging::Logger logger_;
  const std::string appVersion_;
  std::shared_ptr<clock::Clock> clock_;
  const wsx::Timeouts timeouts_;

  mutable std::shared_mutex mu_;  // guards the next four
  std::shared_ptr<wsx::Conn> conn_;
  ConnectionState state_ = kStateDisconnected;
  DiagnosticsFunc diagnosticsFn_;
  MessageHandler onMessage_;

  RefreshFunc refreshToken_;
};

}  // namespace qb::connect
