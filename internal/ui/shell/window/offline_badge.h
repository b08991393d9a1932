#pragma once

#include <cstdint>

namespace qb::offline_orders {
class Repo;
}

namespace qb::shell {

// The offline-sales badge: sales still to send plus those that failed; a
// count that cannot be read counts as 0. Blocks on the database.
std::int64_t OfflineBadgeCount(offline_orders::Repo& repo);

}  // namespace qb::shell
