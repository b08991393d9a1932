/*
 * Derives a row ID by hashing the store, order, station and optional sale key, so the same inputs
 * give the same ID.
 */
#include "internal/modules/print/ledger/station_expectation.h"

#include "internal/digest/sha256.h"

namespace qb::print::ledger {

std::string StationExpectationID(std::string_view store_id, std::string_view order_id, std::string_view station_id,
                                 std::string_view sale_key) {
  std::string key(store_id);
  // The NUL separators keep "1" + "23" and "12" + "3" from hashing alike.
  key += '\0';
  key += order_id;
  key += '\0';
  key += station_id;
  if (!sale_key.empty()) {
    key += '\0';
    key += sale_key;
  }
  return "expect-" + digest::HexLower(digest::Sha256(key));
}

}  // namespace qb::print::ledger
