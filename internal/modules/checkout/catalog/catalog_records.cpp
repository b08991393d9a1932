/*
 * Decides by type name alone, ignoring case and outer blanks, so " plan " counts as "PLAN".
 */
#include "internal/modules/checkout/catalog/catalog_records.h"

#include "internal/base/text.h"

namespace qb::checkout {

bool fractionsAllowedByDefault(const std::string& product_type) {
  const std::string type = AsciiUpper(TrimSpace(product_type));
  return type != "PLAN" && type != "TICKET";
}

}  // namespace qb::checkout
