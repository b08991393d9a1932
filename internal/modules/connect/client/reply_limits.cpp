/*
 * Chooses how large a backend reply may be from the start of the request's path. The table is
 * searched from the top and the first matching prefix decides; a path that matches none gets the
 * limit for records.
 */
#include "internal/modules/connect/client/reply_limits.h"

#include <array>

namespace qb::connect {
namespace {

// At most one value for every 16 bytes of body: real replies are records of
// named fields, far wordier than that.
constexpr ReplyLimit Limit(std::uint64_t max_body_bytes) { return {max_body_bytes, max_body_bytes / 16}; }

// 256 KiB of body, which allows 262144 / 16 = 16384 values.
constexpr ReplyLimit kShortAnswer = Limit(256u << 10);
// 8 MiB and 524288 values.
constexpr ReplyLimit kCataloguePage = Limit(8u << 20);
constexpr ReplyLimit kRecords = Limit(4u << 20);

struct Route {
  std::string_view prefix;
  ReplyLimit limit;
};

constexpr std::array kRoutes{
    Route{"/v1/public/brenk/token/refresh/", kShortAnswer},
    Route{"/v1/public/brenk/pair/", kShortAnswer},
    Route{"/v1/public/brenk/ping/", kShortAnswer},
    Route{"/v1/public/auth/", kShortAnswer},
    Route{"/v1/api/auth/sessions/", kShortAnswer},
    Route{"/v1/api/brenk/heartbeat/", kShortAnswer},
    Route{"/v1/api/brenk/device/", kShortAnswer},
    Route{"/v1/api/brenk/printers/register/", kShortAnswer},
    Route{"/v1/api/brenk/printers/status/", kShortAnswer},
    Route{"/v1/api/brenk/print-activity/", kShortAnswer},
    Route{"/v1/api/brenk/print-jobs/relay/", kShortAnswer},
    Route{"/v1/api/brenk/jobs/sync-receipt/", kShortAnswer},
    Route{"/v1/api/brenk/catalog/", kCataloguePage},
    Route{"/v1/api/brenk/batches/", kCataloguePage},
    Route{"/v1/api/brenk/item/", kCataloguePage},
};

}  // namespace

ReplyLimit ReplyLimitFor(std::string_view path) {
  for (const Route& route : kRoutes) {
    // Only the beginning is compared, so an ID or a query after the prefix changes nothing.
    if (path.starts_with(route.prefix)) return route.limit;
  }
  // A new endpoint lands here, with 4 MiB and 262144 values, until it has a row.
  return kRecords;
}

}  // namespace qb::connect
