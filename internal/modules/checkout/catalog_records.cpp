/*
 * Lets a product be sold in fractions unless its type, trimmed and upper-cased byte by byte, is
 * PLAN or TICKET; an empty type allows them.
 */
#include "internal/modules/checkout/catalog_records.h"

#include <algorithm>
#include <cctype>

#include "internal/base/text.h"

namespace qb::checkout {

bool fractionsAllowedByDefault(const std::string& product_type) {
  std::string type(TrimSpace(product_type));
  std::ranges::transform(type, type.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return type != "PLAN" && type != "TICKET";
}

}  // namespace qb::checkout
