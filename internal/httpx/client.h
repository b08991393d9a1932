#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

// The HTTP(S) client every outgoing request goes through.
namespace qb::httpx {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A response body went beyond Request::max_body_bytes: the reply came, but
// what it carried was not kept.
extern const Error ErrBodyTooLarge;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers{};
  std::string body{};
  // The whole exchange, connection included; the context may end it sooner.
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
  // When above zero: an exchange that receives nothing for this long (whole
  // seconds, at least one) fails as a time-out too, so that a long download
  // may have a generous `timeout` and still fail soon once it goes silent.
  std::chrono::milliseconds stall_timeout{0};
  // Redirects (up to ten) are followed only when the caller asks, so that a
  // request carrying credentials or a body is never sent on to an address its
  // caller did not choose; when on, an https request stays on https.
  bool follow_redirects = false;
  // A response body above this many bytes fails the request (ErrBodyTooLarge).
  std::uint64_t max_body_bytes = 64ull << 20;
  // When set, the body is handed over in chunks instead of collected; an
  // error from it aborts the transfer and is returned.
  std::function<Status(std::string_view chunk)> on_body{};
  // With on_body: whether the body of a response with this status goes to
  // on_body; any other is collected into Response::body, as without on_body.
  // None: every body goes to on_body.
  std::function<bool(int status)> streams{};
  // Called as the body arrives: bytes received, total (0 when unknown).
  std::function<void(std::uint64_t received, std::uint64_t total)> on_progress{};
};

struct Response {
  int status = 0;
  Headers headers{};  // of the final response, names as sent
  std::string body{};  // empty when Request::on_body took it

  // The first header of that name (case-insensitive), or nothing.
  std::optional<std::string> Header(std::string_view name) const;
};

// Connections are kept and reused between the requests of one client.
class Client {
 public:
  virtual ~Client() = default;
  // Any HTTP status is a response; an error means no response was had
  // (transport, TLS, time-out, cancellation, over-long body, on_body error).
  // Errors name the method and the URL without its query; a time-out Is
  // ErrDeadlineExceeded, an ended context gives its own error, and an error
  // of on_body comes back unchanged.
  [[nodiscard]] virtual Result<Response> Do(const Context& ctx, const Request& request) = 0;
};

struct ClientOptions {
  // Extra certificate authorities (PEM file) besides the system store; tests
  // use it for their own loopback servers.
  std::optional<std::string> ca_file{};
  std::string user_agent = "quarn-brenk";
  // Tests only: libcurl's connect-to entries ("HOST:PORT:CONNECT-HOST:
  // CONNECT-PORT", an empty HOST or PORT matching any), so that a request
  // for a real host name reaches a loopback server while the TLS name check
  // still uses the URL's host.
  std::vector<std::string> connect_to{};
};

std::shared_ptr<Client> NewClient(ClientOptions options = {});

}  // namespace qb::httpx
