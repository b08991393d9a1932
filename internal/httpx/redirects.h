#pragma once

#include <functional>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/httpx/client.h"

namespace qb::httpx {

// How DoCheckingRedirects walks redirects.
struct RedirectRules {
  // Requests allowed in all, the first one included.
  int max_requests = 1;
  // Asked about every address a redirect names before it is requested; its
  // error ends the walk and is returned unchanged.
  std::function<Status(std::string_view url)> check;
  // Returned when a redirect would need one request more than allowed.
  Error too_many{"too many redirects"};
};

// Sends `request` with the client's own redirect following off and follows
// redirects (301, 302, 303, 307, 308 with a Location) here instead, so that
// no address is requested before `rules.check` admitted it. The caller checks
// the first address. The response that is no redirect is returned; errors of
// the client come back unchanged.
[[nodiscard]] Result<Response> DoCheckingRedirects(Client& client, const Context& ctx, Request request,
                                                   const RedirectRules& rules);

}  // namespace qb::httpx
