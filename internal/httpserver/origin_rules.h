#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/httpserver/exchange.h"

// What a page in a browser may do with a server on the loopback address.
// Without authentication, the server's only defences are the request's
// "Host" (a page's own name resolving to 127.0.0.1 still sends that name)
// and "Origin" (which a browser sets and a page cannot change).
namespace qb::httpserver {

// Whether `origin` fits one of the patterns. A "*" stands for a port (digits)
// right after ":", anywhere else for subdomain labels (letters, digits, "-"
// and "."); never for any text. So "http://localhost:*" admits
// "http://localhost:3000", and "https://*.example.com" admits
// "https://a.b.example.com" but neither "https://example.com" nor
// "https://evil.com/.example.com".
bool OriginAllowed(std::string_view origin, const std::vector<std::string>& patterns);

// Whether a "Host" header names the loopback: "127.0.0.1", "localhost" or
// "[::1]", with or without a port.
bool LoopbackHost(std::string_view host);

// 403 {"error":"host not allowed"} for a request whose "Host" is not the
// loopback (one without a "Host" is served; the server refuses one with
// two), and 403 {"error":"origin not allowed"} for a POST or an upgrade with
// any "Origin" outside `origins` ("null" included; one without an "Origin"
// is served).
Middleware LoopbackGuard(std::vector<std::string> origins);

struct CorsOptions {
  std::vector<std::string> origins;
  std::vector<std::string> methods;
  std::vector<std::string> headers;  // request headers a page may send
  int maxAgeSeconds = 0;
};

// Cross-origin reading for the origins allowed: preflights are answered here
// (204, with the grant only for an allowed origin, method and headers) and
// never reach the next handler; other requests from an allowed origin carry
// "Access-Control-Allow-Origin". Requests from other origins are served
// without CORS headers. No credentials.
Middleware Cors(CorsOptions options);

}  // namespace qb::httpserver
