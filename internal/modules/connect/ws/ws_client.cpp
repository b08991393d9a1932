/*
 * Keeps one WebSocket to the backend alive and carries messages both ways. Run repeats
 * connectAndServe with back-off; each attempt renews the token if needed, loads the credentials,
 * dials, and then runs a read loop and a heartbeat loop until the connection ends. Incoming frames
 * are decoded and handed to the message handler, while reports from other threads go out through
 * sendFrame on the shared conn_. The mutex is released before anything is published, written or
 * called back.
 */
#include "internal/modules/connect/ws/ws_client.h"

#include <cxxabi.h>

#include <chrono>
#include <optional>

#include "internal/clock/ticker.h"
#include "internal/events/bus.h"
#include "internal/jsonx/writer.h"
#include "internal/modules/connect/client/api_client.h"
#include "internal/modules/connect/client/seconds_text.h"
#include "internal/modules/connect/ws/topics.h"
#include "internal/modules/telemetry/panic.h"
#include "internal/urlx/escape.h"
#include "internal/wsx/conn.h"
#include "internal/wsx/reconnect_backoff.h"
#include "internal/wsx/serve.h"

namespace qb::connect {

const Error ErrNotConnected = Error::Sentinel("not connected");

namespace {

using namespace std::chrono_literals;

// The token is renewed before a dial when it expires within this.
constexpr auto kRefreshAhead = 300s;

std::string HeartbeatFrame(const std::optional<Diagnostics>& diagnostics) {
  WSMessage heartbeat;
  heartbeat.Type = "heartbeat";
  heartbeat.Diagnostics = diagnostics;
  return EncodeWSMessage(heartbeat);
}

}  // namespace

// Nothing is dialled before Run. Two members are worked out from base_url, so it must not be moved
// from in the first of them.
WSClient::WSClient(std::string base_url, std::shared_ptr<AuthStore> auth_store, std::shared_ptr<events::Bus> bus,
                   logging::Logger logger, std::string app_version, std::shared_ptr<clock::Clock> clock,
                   wsx::Timeouts timeouts)
    : baseURL_(WebSocketBaseOf(base_url)),
      credentialsAllowed_(CredentialsMayGoTo(base_url)),
      authStore_(std::move(auth_store)),
      bus_(std::move(bus)),
      logger_(std::move(logger)),
      appVersion_(std::move(app_version)),
      clock_(std::move(clock)),
      timeouts_(timeouts) {}

WSClient::~WSClient() = default;

// Takes effect with the next connection, because connectAndServe copies the handler once for each.
void WSClient::SetMessageHandler(MessageHandler handler) {
  std::unique_lock lock(mu_);
  onMessage_ = std::move(handler);
}

// Fetched anew before each heartbeat, so a change shows from the next tick on.
void WSClient::SetDiagnosticsFunc(DiagnosticsFunc diagnostics) {
  std::unique_lock lock(mu_);
  diagnosticsFn_ = std::move(diagnostics);
}

// Written and read without the lock, which is why it has to be set before Run.
void WSClient::SetRefreshToken(RefreshFunc refresh) { refreshToken_ = std::move(refresh); }

ConnectionState WSClient::State() const {
  std::shared_lock lock(mu_);
  return state_;
}

// Publishes after the lock is released, so a subscriber may call State without deadlock. An
// unchanged state is not announced: when Run ends during a back-off, its last "disconnected"
// repeats the one before and stays silent. The background context lets that last state out
// although the run's own context has ended.
void WSClient::setState(const ConnectionState& state) {
  ConnectionState old;
  {
    std::unique_lock lock(mu_);
    old = std::exchange(state_, state);
  }
  if (old == state || !bus_) return;
  if (auto published = events::Publish(*bus_, Context::Background(), kConnectionChanged, state); !published) {
    logger_.Warn("publish connection state failed", {{"error", published.error()}});
  }
}

void WSClient::Run(const Context& ctx) {
  // The second callback gets the attempt's error and the wait that follows, so the state already
  // reads "disconnected" while the back-off sleeps.
  wsx::KeepReconnecting(
      ctx, *clock_, wsx::PushChannelBackoff(),
      [&] {
        setState(kStateConnecting);
        return connectAndServe(ctx);
      },
      [&](const Error& ended, clock::Duration wait) {
        logger_.Warn("websocket disconnected", {{"error", ended}, {"reconnect_in", SecondsText(wait)}});
        setState(kStateDisconnected);
      });
  // A link that is gone is never reported as live or coming.
  setState(kStateDisconnected);
}

Error WSClient::connectAndServe(const Context& ctx) {
  if (refreshToken_ && authStore_->IsTokenExpiring(kRefreshAhead)) {
    // A failed renewal does not end the attempt: the current token may still be valid for up to
    // 300 seconds, and the backend decides at the dial.
    if (auto refreshed = refreshToken_(ctx); !refreshed) {
      logger_.Warn("ws: token refresh failed before dial, proceeding with current token",
                   {{"error", refreshed.error()}});
    }
  }
  // Loaded after the renewal, so that a fresh token is the one sent.
  auto credentials = authStore_->Load(ctx);
  if (!credentials) return Wrap(credentials.error(), "load credentials");
  // The token goes only where the REST client would send it.
  if (!credentialsAllowed_) return Wrap(ErrInsecureBaseURL, "dial");

  // The device ID is escaped as a single segment, so a slash in it cannot change the path.
  const std::string url = baseURL_ + "/ws/brenk/" + urlx::PathSegmentEscape(credentials->DeviceID) + "/";
  auto dialed = wsx::Conn::Dial(ctx, url,
                                {.headers = {{"Authorization", "FartiZuihsy " + credentials->AccessToken},
                                             {"X-App-Version", appVersion_}},
                                 .read_limit = kMaxIncomingFrame,
                                 .timeouts = timeouts_});
  if (!dialed) return Wrap(dialed.error(), "dial");
  // Shared ownership lets a sendFrame that has copied the pointer finish with a live object after
  // conn_ is reset.
  std::shared_ptr<wsx::Conn> conn = std::move(*dialed);
  {
    std::unique_lock lock(mu_);
    conn_ = conn;
  }
  // Set only after conn_ is stored, so whoever reacts to "connected" can send at once.
  setState(kStateConnected);
  logger_.Info("websocket connected", {{"device_id", credentials->DeviceID}});

  MessageHandler handler;
  {
    std::shared_lock lock(mu_);
    handler = onMessage_;
  }
  wsx::ConnectionLoop reader{"readLoop",
                             [&](const Context& conn_ctx) { return readLoop(conn_ctx, *conn, handler); }};
  wsx::ConnectionLoop heartbeat{"heartbeatLoop",
                                [&](const Context& conn_ctx) { return heartbeatLoop(conn_ctx, *conn); }};
  // The closing callback clears conn_ before it closes the socket, so a new send gets
  // ErrNotConnected and not a link on its way out. The close is also what frees a read waiting in
  // readLoop, which does not watch the context.
  return wsx::ServeConnection(ctx, logger_, "panic in ws ", {std::move(reader), std::move(heartbeat)}, [&] {
    {
      std::unique_lock lock(mu_);
      conn_.reset();
    }
    conn->Close(wsx::kCloseNormal, "shutdown");
  });
}

// The handler runs in line, so messages keep their order and a slow handler delays the next read,
// which in turn holds back the backend.
Error WSClient::readLoop(const Context& conn_ctx, wsx::Conn& conn, const MessageHandler& handler) {
  for (;;) {
    // Reads end when the connection closes, so that a cancelled run still
    // says goodbye with its close frame.
    auto frame = conn.Read(Context::Background());
    if (!frame) return Wrap(frame.error(), "read");
    auto message = DecodeWSMessage(*frame);
    if (!message) {
      // The close code tells the backend why the link ends; the returned error then leads Run to
      // dial again.
      conn.Close(wsx::kCloseInvalidPayload, "failed to unmarshal JSON");
      return Wrap(message.error(), "read");
    }
    logger_.Debug("ws message received", {{"type", message->Type}});
    // Without a handler the message is dropped but reading goes on, since a failed read is how
    // this loop learns that the connection has closed.
    if (!handler) continue;
    // One bad push must not drop the link: the next frame is read.
    try {
      handler(conn_ctx, *message);
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      telemetry::LogAndReportPanic(logger_, "panic in ws message handler", "ws message handler",
                                   std::chrono::milliseconds(0));
    }
  }
}

// Waits before it writes, so the first heartbeat comes one full interval after connecting. A
// failed write ends the loop and with it the connection, so a dead link is not kept.
Error WSClient::heartbeatLoop(const Context& conn_ctx, wsx::Conn& conn) {
  clock::Ticker ticker(*clock_, wsx::kHeartbeatInterval);
  for (;;) {
    if (auto ticked = ticker.Wait(conn_ctx); !ticked) return ticked.error();
    DiagnosticsFunc diagnostics;
    {
      std::shared_lock lock(mu_);
      diagnostics = diagnosticsFn_;
    }
    // Stays empty without a diagnostics function; the heartbeat is sent all the same.
    std::optional<Diagnostics> record;
    if (diagnostics) record = diagnostics(conn_ctx);
    if (auto written = conn.Write(conn_ctx, HeartbeatFrame(record)); !written) {
      return Wrap(written.error(), "heartbeat write");
    }
  }
}

// Takes the pointer under the lock and writes outside it, so a slow write does not hold up state
// changes or the shutdown. A frame refused for want of a connection is gone, and the caller has to
// send it again.
Status WSClient::sendFrame(const Context& ctx, std::string frame) {
  std::shared_ptr<wsx::Conn> conn;
  {
    std::shared_lock lock(mu_);
    conn = conn_;
  }
  if (!conn) return Fail(ErrNotConnected);
  return conn->Write(ctx, std::move(frame));
}

Status WSClient::Send(const Context& ctx, const WSMessage& message) { return sendFrame(ctx, EncodeWSMessage(message)); }

// Lets the backend forget the job, so call it only once the job is stored. For job 1 the frame is
// {"type":"job.ack","job_id":"1"}.
Status WSClient::SendJobAck(const Context& ctx, std::string_view job_id) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("type");
  out.String("job.ack");
  out.Key("job_id");
  out.String(job_id);
  out.EndObject();
  return sendFrame(ctx, out.Take());
}

// The error key is written even when its text is empty, so the frame has the same five keys for
// success and failure.
Status WSClient::SendJobStatus(const Context& ctx, std::string_view job_id, std::string_view status,
                               std::string_view error_text, int attempts) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("type");
  out.String("job.status");
  out.Key("job_id");
  out.String(job_id);
  out.Key("status");
  out.String(status);
  out.Key("error");
  out.String(error_text);
  out.Key("attempts");
  out.Int(attempts);
  out.EndObject();
  return sendFrame(ctx, out.Take());
}

Status WSClient::SendFailoverResult(const Context& ctx, std::string_view job_id, std::string_view action,
                                    std::string_view error_text) {
  jsonx::Writer out;
  out.BeginObject();
  out.Key("type");
  out.String("job.failover_result");
  out.Key("job_id");
  out.String(job_id);
  out.Key("action");
  out.String(action);
  out.Key("error");
  out.String(error_text);
  out.EndObject();
  return sendFrame(ctx, out.Take());
}

}  // namespace qb::connect
