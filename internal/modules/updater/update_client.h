#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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

// The first header of that name (case-insensitive), or nothing.
std::optional<std::string> headerOf(const httpx::Response& response, std::string_view name);

}  // namespace qb::updater
