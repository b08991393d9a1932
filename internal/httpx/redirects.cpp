/*
 * Follows redirects one request at a time, with the client's own following switched off, so that
 * rules.check can judge each target before it is requested.
 */
#include "internal/httpx/redirects.h"

#include "internal/urlx/parts.h"

namespace qb::httpx {
namespace {

bool IsRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

Result<Response> DoCheckingRedirects(Client& client, const Context& ctx, Request request, const RedirectRules& rules) {
  request.follow_redirects = false;
  for (int requests = 1;; ++requests) {
    auto response = client.Do(ctx, request);
    if (!response) return response;
    auto location = IsRedirect(response->status) ? response->Header("Location") : std::nullopt;
    if (!location || location->empty()) return response;
    // With max_requests at 3, a third reply that still redirects fails here and no fourth request
    // is sent.
    if (requests >= rules.max_requests) return Fail(rules.too_many);
    // A relative Location is resolved against the hop that sent it, not against the first URL.
    std::string next = urlx::ResolveReference(request.url, *location);
    if (Status admitted = rules.check(next); !admitted) return Fail(admitted.error());
    request.url = std::move(next);
  }
}

}  // namespace qb::httpx
