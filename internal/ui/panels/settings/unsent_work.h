#pragma once

#include <functional>
#include <memory>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace qb::offline_orders {
class Repo;
}
namespace qb::store {
class Store;
}

namespace qb::settings {

// Whether this till's database still holds work the backend has not had.
// Blocking: it reads the database.
using UnsentWorkCheck = std::function<Result<bool>(const Context&)>;

// What the check reads; each may be absent.
struct UnsentWorkSources {
  // Offline sales queued, being sent, or refused and kept for staff.
  std::shared_ptr<offline_orders::Repo> offlineSales{};
  // Whether a void is still open.
  std::function<bool()> openVoids{};
  // The receipts printed through the local API and not yet uploaded.
  std::shared_ptr<store::Store> receipts{};
};

// The check over the sources; the first that cannot be read fails it.
UnsentWorkCheck NewUnsentWorkCheck(UnsentWorkSources sources);

}  // namespace qb::settings
