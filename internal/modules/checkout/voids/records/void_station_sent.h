#pragma once

#include <map>
#include <span>
#include <string>

#include "internal/base/context.h"
#include "internal/modules/checkout/voids/records/void_target.h"
#include "internal/store/store.h"

namespace qb::checkout {

// Whether this till already sent the sale to a kitchen station: the print
// ledger is asked first, then the station-ticket receipt jobs. A database
// that cannot be read answers yes, so that the void is judged the cautious
// way.
bool LocalStationSent(const Context& ctx, store::Store* db, const VoidTarget& target);

// The catalogue names of the products, in one query; empty when the
// catalogue cannot be read.
std::map<std::string, std::string> productNames(const Context& ctx, store::Store* db, std::span<const std::string> ids);

}  // namespace qb::checkout
