/*
 * Compiles the UUID pattern once, on the first call, and hands every caller that object.
 */
#include "internal/modules/checkout/uuid_pattern.h"

#include <re2/re2.h>

namespace qb::checkout {

const re2::RE2& uuidPattern() {
  static const re2::RE2 pattern(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return pattern;
}

}  // namespace qb::checkout
