/*
 * Turns the backend's address into a web origin and appends a store and path to it. The origin
 * ends without a slash and a non-empty tail starts with one, so the two join cleanly.
 */
#include "internal/modules/incoming_orders/ostrel_link.h"

namespace qb::incoming_orders {
namespace {

constexpr std::string_view kAPIHost = "://api.";

std::string withoutTrailingSlashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

std::string ostrelOrigin(std::string_view apiBaseURL, std::string_view builtInOrigin) {
  std::string base(apiBaseURL);
  // For an https address the match is at 5, and seven characters shrink to three, keeping scheme,
  // port and path.
  if (const std::size_t at = base.find(kAPIHost); at != std::string::npos) {
    return withoutTrailingSlashes(base.replace(at, kAPIHost.size(), "://"));
  }
  if (base.starts_with("http")) return withoutTrailingSlashes(std::move(base));
  return withoutTrailingSlashes(std::string(builtInOrigin));
}

std::string ostrelLinkFor(std::string_view apiBaseURL, std::string_view storeID, std::string_view path,
                          std::string_view builtInOrigin) {
  std::string tail;
  if (!path.empty() && !path.starts_with('/')) tail = "/";
  tail += path;
  // Store "7" with path "orders" gives "/7/orders".
  if (!storeID.empty()) tail = "/" + std::string(storeID) + tail;
  return ostrelOrigin(apiBaseURL, builtInOrigin) + tail;
}

}  // namespace qb::incoming_orders
