/*
 * Looks up request values by name and stacks handlers into layers; the lookups return views into
 * the strings they searched, so these must outlive the result unchanged.
 */
#include "internal/httpserver/exchange.h"

#include "internal/base/text.h"

namespace qb::httpserver {

std::string_view Request::Param(std::string_view name) const {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return {};
}

std::optional<std::string_view> FindHeader(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (AsciiEqualFold(key, name)) return value;
  }
  return std::nullopt;
}

Handler Chain(const std::vector<Middleware>& layers, Handler last) {
  // Wraps from the back: layers {a, b} give b(last), then a(b(last)), so a runs first.
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) last = (*layer)(std::move(last));
  return last;
}

Middleware DefaultHeader(std::string name, std::string value) {
  return [name = std::move(name), value = std::move(value)](Handler next) -> Handler {
    return [name, value, next = std::move(next)](Request& request, ResponseWriter& writer) {
      // Set before the handler runs, so that its own value replaces this one.
      writer.SetHeader(name, value);
      next(request, writer);
    };
  };
}

}  // namespace qb::httpserver
