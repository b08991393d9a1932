#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/jsonx/value.h"
#include "internal/modules/auth/module.h"
#include "internal/ui/panels/checkout/latest_request.h"

namespace qb::checkout_panel {

// The staff GET of a lookup screen, in its task. Without a selected store
// the outcome is "No store selected" and nothing is sent; else `makePath`
// turns the store's ID, escaped as one path segment, into the request, and
// the outcome is the reply read by `read`, or `failurePrefix` followed by
// the error's text.
template <typename Reply, typename MakePath>
LookupOutcome<Reply> RunLookup(const qb::Context& ctx, const std::shared_ptr<auth::Module>& auth,
                               std::string_view failurePrefix, MakePath makePath,
                               Result<Reply> (*read)(const jsonx::Value& reply));

// The selected store's ID as one path segment; none without a store.
std::optional<std::string> StoreSegment(const std::shared_ptr<auth::Module>& auth);
// The selected store's currency; empty without a store.
std::string StoreCurrency(const std::shared_ptr<auth::Module>& auth);
// GETs `path` in the staff form through the sign-in service's client.
[[nodiscard]] Status StaffGet(const qb::Context& ctx, const std::shared_ptr<auth::Module>& auth,
                              std::string_view path, const std::function<Status(const jsonx::Value&)>& out);

// For ObjectReader::Scalar: a number's literal text or a string's text,
// kept as it came ("12.50" stays "12.50", an ID beyond 64 bits stays whole).
inline Result<std::string> KeepText(std::string_view text) { return std::string(text); }

template <typename Reply, typename MakePath>
LookupOutcome<Reply> RunLookup(const qb::Context& ctx, const std::shared_ptr<auth::Module>& auth,
                               std::string_view failurePrefix, MakePath makePath,
                               Result<Reply> (*read)(const jsonx::Value& reply)) {
  const std::optional<std::string> store = StoreSegment(auth);
  if (!store) return std::unexpected(std::string("No store selected"));
  Reply reply{};
  Status got = StaffGet(ctx, auth, makePath(*store), [&](const jsonx::Value& body) -> Status {
    auto decoded = read(body);
    if (!decoded) return Fail(decoded.error());
    reply = std::move(*decoded);
    return Ok();
  });
  if (!got) return std::unexpected(std::string(failurePrefix) + got.error().Message());
  return reply;
}

}  // namespace qb::checkout_panel
