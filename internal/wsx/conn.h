#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

// A client WebSocket connection over TLS ("wss://") or plain TCP ("ws://"),
// for the till's push channels. Beast stays inside conn.cpp.
namespace qb::wsx {

// Close statuses this till sends.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kCloseInvalidPayload = 1007;
inline constexpr std::uint16_t kCloseMessageTooBig = 1009;

// "message too big": an incoming frame went beyond the read limit; the
// connection was closed with 1009.
extern const Error ErrMessageTooBig;
// "connection closed": the connection ended (either side) or was closed here.
extern const Error ErrConnClosed;
// "connection idle": nothing, not even a control frame, came within the idle
// timeout; the connection was torn down.
extern const Error ErrIdle;
// "timed out": a dial stage took longer than its bound; the dial fails with
// it wrapped by the stage ("handshake: timed out").
extern const Error ErrDialTimeout;

// How long a connection waits on its peer.
struct Timeouts {
  // Bounds each dial stage on its own: resolve, TCP connect, TLS handshake,
  // upgrade. Positive.
  std::chrono::milliseconds dial_stage = std::chrono::seconds(15);
  // Once nothing has come for half of this, a ping goes out; when nothing has
  // come for all of it, reads fail with ErrIdle. 0 for no limit.
  std::chrono::milliseconds idle{0};
};

struct DialOptions {
  // Extra handshake headers, sent as given.
  std::vector<std::pair<std::string, std::string>> headers{};
  // Largest incoming message in bytes; 0 for no limit.
  std::size_t read_limit = 0;
  Timeouts timeouts{};
  // Extra certificate authorities (PEM file) besides the system store; tests
  // use it for their own loopback servers.
  std::optional<std::string> ca_file{};
};

// One open connection. Reads are taken by one task at a time; writes may come
// from any number of tasks at once and go out one whole frame after another.
// Every blocking call returns as soon as its context ends, and a context that
// ends during a call tears the connection down (a frame cut short cannot be
// taken back).
class Conn {
 public:
  // Dials `url` ("ws://host[:port]/path?query" or "wss://..."), bounded by
  // the context and by the dial stage timeout: no subprotocol, no
  // compression, no User-Agent. A refused upgrade fails with "handshake
  // refused: status <n>".
  [[nodiscard]] static Result<std::unique_ptr<Conn>> Dial(const Context& ctx, std::string_view url,
                                                          const DialOptions& options);
  // Tears the connection down without a closing handshake when it is still
  // open.
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // The next text or binary message.
  [[nodiscard]] Result<std::string> Read(const Context& ctx);
  // Sends one text message.
  [[nodiscard]] Status Write(const Context& ctx, std::string text);
  // Sends a close frame with this status and reason once the frame being
  // written has gone out, waits a moment for the peer's answer, then ends the
  // connection. Pending and later reads and writes fail with ErrConnClosed.
  // Safe to call from any task, more than once.
  void Close(std::uint16_t code, std::string_view reason);

  class Impl;

 private:
  explicit Conn(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb::wsx
