#pragma once

#include <string_view>
#include <utility>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/jsonx/value.h"
#include "internal/modules/connect/client/api_client.h"

namespace qb::auth {

// GETs `path` through the client and reads the reply with `read`; an empty
// reply body leaves the record as default-constructed.
template <typename Record>
[[nodiscard]] Result<Record> GetRecord(const Context& ctx, connect::APIClient& client, std::string_view path,
                                       Result<Record> (*read)(const jsonx::Value& reply)) {
  Record record{};
  Status got = client.Get(ctx, path, [&](const jsonx::Value& reply) -> Status {
    auto decoded = read(reply);
    if (!decoded) return Fail(decoded.error());
    record = std::move(*decoded);
    return Ok();
  });
  if (!got) return Fail(got.error());
  return record;
}

}  // namespace qb::auth
