#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/clock/clock.h"

// What a handler of the HTTP server sees: the request it answers and the
// writer it answers through. No Beast here: the wire side is server.cpp's.
namespace qb::httpserver {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The first header of that name (case-insensitive), or nothing.
std::optional<std::string_view> FindHeader(const Headers& headers, std::string_view name);

struct Request {
  std::string method;
  std::string path;   // the target up to "?", as sent
  std::string query;  // after "?", as sent
  Headers headers;
  std::string body;
  // The body went beyond the server's limit: none of it was read, `body` is
  // empty and the connection closes after the answer.
  bool bodyTooLarge = false;
  // A WebSocket upgrade ("Upgrade: websocket").
  bool upgrade = false;
  // The values of the route's "{name}" segments.
  std::vector<std::pair<std::string, std::string>> params;
  // Ends when the client leaves, at the request time limit or when the
  // server stops.
  Context ctx = Context::Background();
  // When the whole request had been read, on the server's clock: time spent
  // waiting for a worker counts against the request's own limits.
  clock::SteadyTime arrived{};

  std::optional<std::string_view> Header(std::string_view name) const { return FindHeader(headers, name); }
  // "" when the route has no such segment.
  std::string_view Param(std::string_view name) const;
};

// What a handler sends after it has returned: a response body piece by
// piece, or the text messages of an accepted WebSocket. Safe to use from
// any thread.
class Stream {
 public:
  virtual ~Stream() = default;
  // Queues one piece (one message); it goes out, flushed, after those
  // before it. False once the stream has ended.
  virtual bool Send(std::string piece) = 0;
  // Ends the body (closes the WebSocket normally); later sends are dropped.
  virtual void End() = 0;
  // As End, and a WebSocket closes with `code` and `reason` (at most 123
  // bytes), so that its client can tell why.
  virtual void EndWith(std::uint16_t code, std::string reason) = 0;
  // Ends when the client leaves (or closes the WebSocket), at the request
  // time limit, when the server stops or at End.
  virtual const Context& Done() const = 0;
};

// How a handler answers: once, whole, or by opening a stream. Headers set
// after the answer has begun are ignored, as is a second answer.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  // Replaces every header of that name.
  virtual void SetHeader(std::string_view name, std::string value) = 0;
  virtual std::optional<std::string> GetHeader(std::string_view name) const = 0;
  virtual void Write(int status, std::string body) = 0;
  // Sends the status and headers at once; the body follows through the
  // stream, which the handler may keep after it returns.
  virtual std::shared_ptr<Stream> OpenStream(int status) = 0;
  // Accepts the request's WebSocket upgrade; null when the request is no
  // upgrade or was answered. Messages from the client are read and dropped.
  virtual std::shared_ptr<Stream> AcceptWebSocket() = 0;
  virtual bool Written() const = 0;
  // Lets the handler return before it answers, so that a wait for a device
  // holds no worker: the answer comes through the returned writer, from any
  // thread, while the request's context runs. Dropped unanswered, it answers
  // 504 once the request's limit has passed, else 500. Null once answered or
  // deferred. Shutdown waits for it as for a running handler; it must not
  // outlive the server.
  virtual std::shared_ptr<ResponseWriter> Defer() = 0;
};

// Runs on one of the server's workers; it may block.
using Handler = std::function<void(Request& request, ResponseWriter& writer)>;
// Wraps a handler in one layer of behaviour.
using Middleware = std::function<Handler(Handler next)>;

// `last` inside the layers, the first of them outermost.
Handler Chain(const std::vector<Middleware>& layers, Handler last);

// Answers every request that has not been answered yet with this header set.
Middleware DefaultHeader(std::string name, std::string value);

}  // namespace qb::httpserver
