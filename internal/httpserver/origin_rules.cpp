/*
 * Decides which hosts and origins get through and packs the decisions into two middlewares. The
 * guard judges "Host" first and "Origin" second, and answers 403 itself when either fails. The
 * CORS layer refuses nothing: it adds or withholds grant headers, and it answers preflights in
 * place of the next handler. Both judge origins by the same pattern matcher, and the handlers they
 * build hold their own copy of the settings.
 */
#include "internal/httpserver/origin_rules.h"

#include <algorithm>

#include "internal/base/text.h"
#include "internal/httpserver/router.h"

namespace qb::httpserver {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLabelChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
}

bool Fits(std::string_view pattern, std::string_view origin) {
  const std::size_t star = pattern.find('*');
  if (star == std::string_view::npos) return pattern == origin;
  // An origin shorter than this prefix fails here, so the loop below starts within the origin or
  // at its end.
  if (origin.substr(0, star) != pattern.substr(0, star)) return false;
  const bool port = star > 0 && pattern[star - 1] == ':';
  const std::string_view rest = pattern.substr(star + 1);
  // The star takes at least one character of its kind; the rest of the
  // pattern must fit what follows.
  for (std::size_t end = star; end < origin.size(); ++end) {
    if (!(port ? IsDigit(origin[end]) : IsLabelChar(origin[end]))) return false;
    if (Fits(rest, origin.substr(end + 1))) return true;
  }
  return false;
}

bool Contains(const std::vector<std::string>& list, std::string_view item) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& entry) { return AsciiEqualFold(entry, item); });
}

// "Content-Type, accept" → "content-type", "accept".
std::vector<std::string> HeaderList(std::string_view text) {
  std::vector<std::string> names;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view name = TrimSpace(text.substr(0, comma));
    if (!name.empty()) names.emplace_back(AsciiLower(name));
    // The piece without a comma is the last, and the emptied text ends the loop. Empty pieces were
    // skipped above: "a,,b" gives "a" and "b".
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return names;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

}  // namespace

bool OriginAllowed(std::string_view origin, const std::vector<std::string>& patterns) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) { return Fits(pattern, origin); });
}

bool LoopbackHost(std::string_view host) {
  std::string_view name = host;
  std::string_view port;
  // Brackets come first because an IPv6 address has colons of its own: in "[::1]:80" the first
  // colon does not begin the port.
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(0, close + 1);
    port = host.substr(close + 1);
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    name = host.substr(0, colon);
    port = host.substr(colon);
  }
  if (!port.empty()) {
    if (!port.starts_with(':')) return false;
    port.remove_prefix(1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit)) return false;
  }
  return name == "127.0.0.1" || AsciiEqualFold(name, "localhost") || name == "[::1]";
}

Middleware LoopbackGuard(std::vector<std::string> origins) {
  return [origins = std::move(origins)](Handler next) -> Handler {
    return [origins, next = std::move(next)](Request& request, ResponseWriter& writer) {
      if (auto host = request.Header("Host"); host && !LoopbackHost(*host)) {
        return WriteError(writer, 403, "host not allowed");
      }
      // Every "Origin" is judged: a second one may be the one a foreign
      // page's request carries.
      const bool write = request.method == "POST" || request.upgrade;
      const bool foreign = std::any_of(request.headers.begin(), request.headers.end(), [&](const auto& header) {
        return AsciiEqualFold(header.first, "Origin") && !OriginAllowed(header.second, origins);
      });
      if (write && foreign) return WriteError(writer, 403, "origin not allowed");
      next(request, writer);
    };
  };
}

Middleware Cors(CorsOptions options) {
  return [options = std::move(options)](Handler next) -> Handler {
    return [options, next = std::move(next)](Request& request, ResponseWriter& writer) {
      const std::optional<std::string_view> origin = request.Header("Origin");
      const std::optional<std::string_view> method = request.Header("Access-Control-Request-Method");
      const bool allowed = origin && OriginAllowed(*origin, options.origins);
      // An OPTIONS request without both headers is no preflight and goes on to the next handler.
      if (request.method == "OPTIONS" && origin && method) {
        writer.SetHeader("Vary", "Origin, Access-Control-Request-Method, Access-Control-Request-Headers");
        const std::vector<std::string> asked = HeaderList(request.Header("Access-Control-Request-Headers").value_or(""));
        // True for an empty list, so a preflight that asks for no headers can be granted.
        const bool headers_ok = std::all_of(asked.begin(), asked.end(),
                                            [&](const std::string& name) { return Contains(options.headers, name); });
        if (allowed && Contains(options.methods, *method) && headers_ok) {
          writer.SetHeader("Access-Control-Allow-Origin", std::string(*origin));
          writer.SetHeader("Access-Control-Allow-Methods", AsciiUpper(*method));
          if (!asked.empty()) writer.SetHeader("Access-Control-Allow-Headers", Joined(asked));
          writer.SetHeader("Access-Control-Max-Age", std::to_string(options.maxAgeSeconds));
        }
        // Granted or not, the status is 204; a browser takes the missing grant headers as the
        // refusal.
        return writer.Write(204, "");
      }
      if (origin) {
        // The grant repeats the origin it was asked from, so a cache must not hand one origin's
        // answer to another.
        writer.SetHeader("Vary", "Origin");
        if (allowed) writer.SetHeader("Access-Control-Allow-Origin", std::string(*origin));
      }
      next(request, writer);
    };
  };
}

}  // namespace qb::httpserver
