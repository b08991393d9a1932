#pragma once

#include <string>
#include <vector>

namespace qb::checkout::testing {

// The IDs of records, in their order.
template <typename Records>
std::vector<std::string> IDs(const Records& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record.ID);
  return ids;
}

}  // namespace qb::checkout::testing
