#pragma once

#include <string>
#include <string_view>

namespace qb::print::ledger {

// The ledger row ID of the expectation that this till prints `station_id`'s
// ticket of the sale numbered `order_id` at `store_id`. A `sale_key` tells
// apart sales whose numbers repeat (a capture's shown reference, a tab's
// label); without one the ID is the one earlier versions gave the row.
std::string StationExpectationID(std::string_view store_id, std::string_view order_id, std::string_view station_id,
                                 std::string_view sale_key);

}  // namespace qb::print::ledger
