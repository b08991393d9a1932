#pragma once

#include <cstddef>
#include <memory>

#include "internal/httpx/client.h"

namespace qb::updater {

// The client for all update traffic, over `transport`. It follows redirects
// itself so that every hop is held to the URL rule: a target that breaks the
// rule fails the request with the rule's error, and the tenth request of a
// chain fails with "stopped after 10 redirects".
//
// A streamed body (Request::on_body) only ever receives the final response's
// body: each response's first kHeldBodyBytes are held back until it is known
// whether it is a redirect (dropped), a success (handed on) or another status
// (returned in Response::body instead). Progress is reported for the final
// response only.
std::shared_ptr<httpx::Client> updateHTTPClient(std::shared_ptr<httpx::Client> transport);

inline constexpr std::size_t kHeldBodyBytes = 64 * 1024;

}  // namespace qb::updater
