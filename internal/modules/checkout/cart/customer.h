#pragma once

#include <string>

namespace qb::checkout {

// The customer attached to a sale; stored with the cart under the keys "id",
// "name" and "phone".
struct Customer {
  std::string ID;
  std::string Name;
  std::string Phone;

  bool operator==(const Customer&) const = default;
};

}  // namespace qb::checkout
