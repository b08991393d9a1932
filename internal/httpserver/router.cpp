/*
 * Splits paths into segments and finds the handler for a request by walking the routes in the
 * order they were added. Patterns are split once, when added; the first route that fits both path
 * and method answers, while the methods of routes that fit the path alone are gathered for a 405.
 * Serving reads the route list without a lock, so routes must be in place before other threads
 * serve.
 */
#include "internal/httpserver/router.h"

#include <algorithm>

#include "internal/jsonx/writer.h"
#include "internal/urlx/escape.h"

namespace qb::httpserver {
namespace {

// "/a/{id}/" → "a", "{id}", "": the empty last segment is kept, so that
// "/jobs/" reaches "/jobs/{id}" with an empty ID.
std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> segments;
  if (path.starts_with('/')) path.remove_prefix(1);
  // "/" and "" both give no segments, so mounting under "/" adds no prefix.
  if (path.empty()) return segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    segments.emplace_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

// "{}" has no name and is compared as literal text.
bool IsParam(std::string_view segment) { return segment.size() > 2 && segment.front() == '{' && segment.back() == '}'; }

// The params of `path` when it fits the pattern.
std::optional<std::vector<std::pair<std::string, std::string>>> Match(const std::vector<std::string>& pattern,
                                                                      const std::vector<std::string>& path) {
  if (pattern.size() != path.size()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> params;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (IsParam(pattern[i])) {
      // Decoded only after the split, so "a%2Fb" stays one segment and becomes "a/b". A value that
      // cannot be decoded makes the route not fit.
      auto value = urlx::PathUnescape(path[i]);
      if (!value) return std::nullopt;
      params.emplace_back(pattern[i].substr(1, pattern[i].size() - 2), std::move(*value));
    } else if (pattern[i] != path[i]) {
      return std::nullopt;
    }
  }
  return params;
}

}  // namespace

void WriteError(ResponseWriter& writer, int status, std::string_view text) {
  writer.SetHeader("Content-Type", "application/json");
  writer.Write(status, jsonx::TextObject({{"error", text}}) + "\n");
}

void Router::Handle(std::string method, std::string_view pattern, Handler handler) {
  routes_.push_back(Route{std::move(method), Segments(pattern), std::move(handler)});
}

void Router::Mount(std::string_view prefix, const Router& sub) {
  const std::vector<std::string> head = Segments(prefix);
  // Copies the routes present now; those added to `sub` later do not appear here. `sub` must be
  // another router, since the loop appends to this one's list.
  for (const Route& route : sub.routes_) {
    Route mounted{route.method, head, route.handler};
    mounted.segments.insert(mounted.segments.end(), route.segments.begin(), route.segments.end());
    routes_.push_back(std::move(mounted));
  }
}

void Router::Serve(Request& request, ResponseWriter& writer) const {
  const std::vector<std::string> path = Segments(request.path);
  std::vector<std::string> allowed;
  for (const Route& route : routes_) {
    auto params = Match(route.segments, path);
    if (!params) continue;
    if (route.method == request.method) {
      request.params = std::move(*params);
      route.handler(request, writer);
      return;
    }
    // Several patterns may fit one path, so a method could otherwise be listed twice.
    if (std::find(allowed.begin(), allowed.end(), route.method) == allowed.end()) allowed.push_back(route.method);
  }
  if (allowed.empty()) return WriteError(writer, 404, "not found");
  std::string allow;
  for (const std::string& method : allowed) allow += (allow.empty() ? "" : ", ") + method;
  // Must come before WriteError, which begins the answer.
  writer.SetHeader("Allow", std::move(allow));
  WriteError(writer, 405, "method not allowed");
}

}  // namespace qb::httpserver
