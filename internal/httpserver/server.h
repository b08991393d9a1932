#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/httpserver/exchange.h"
#include "internal/logging/logger.h"

// An HTTP/1.1 server on one address, for the till's local services. Beast
// stays inside server.cpp.
namespace qb::httpserver {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: an ephemeral port (see Server::Port)
  // The head and body of a request must arrive within this, counted from
  // its first byte. More: 408, and the connection closes.
  clock::Duration readTimeout = std::chrono::seconds(30);
  // The head alone must arrive within this: counted from the connection's
  // opening for its first request, from its first byte for a later one. A
  // new connection that sends nothing closes then; one that sent part of a
  // head is answered 408.
  clock::Duration headerTimeout = std::chrono::seconds(5);
  // A keep-alive connection with no request closes after this.
  clock::Duration idleTimeout = std::chrono::seconds(30);
  // Each answer (each piece of a stream) must be taken by the client within this.
  clock::Duration writeTimeout = std::chrono::seconds(65);
  // The request's context ends then; a handler that returns after it with
  // nothing written is answered 504. A stream ends there.
  clock::Duration requestLimit = std::chrono::seconds(60);
  std::size_t maxHeaderBytes = 16 * 1024;  // more: 431, and the connection closes
  std::size_t maxBodyBytes = 1 << 20;      // more: Request::bodyTooLarge
  // More: the connection idle the longest (kept alive, or not through its
  // first head yet) closes for the newcomer; 503 at once when every one is
  // being answered.
  std::size_t maxConnections = 128;
  std::size_t workers = 4;                 // threads the handlers run on
  std::size_t queuedRequests = 256;        // waiting for a worker; more: 503
};

// Connections are served on one I/O thread and handlers on a small worker
// pool, so a handler may block without holding up other connections. Every
// timer runs on the given clock. The outermost layers of every request are
// built in: an exception escaping the handler is logged ("http handler
// panic") and answered 500, and the request time limit. A request that is
// not HTTP/1.1 as it must be written (a malformed head or chunk, a length
// that is not one number, a length with chunks, more than one "Host") is
// answered 400 and its connection closes.
class Server {
 public:
  // Binds the address and starts serving; the bind's failure otherwise.
  // The clock must outlive the server.
  [[nodiscard]] static Result<std::unique_ptr<Server>> Listen(const ServerOptions& options, Handler handler,
                                                              clock::Clock& clock, logging::Logger logger);
  // Shuts down without waiting for anything.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  std::uint16_t Port() const;
  // "host:port".
  std::string Addr() const;

  // Stops accepting, ends open streams and closes idle connections at once,
  // waits for the requests being handled until `ctx` ends, then closes
  // every connection. The context's error when it ended first. Once; later
  // calls return at once with no error.
  [[nodiscard]] Status Shutdown(const Context& ctx);

  class Impl;

 private:
  explicit Server(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace qb::httpserver
