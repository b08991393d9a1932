#include "internal/modules/checkout/orders/order_time.h"

#include "internal/base/text.h"
#include "internal/timetext/timetext.h"

namespace qb::checkout {

std::chrono::system_clock::time_point parseOrderTime(std::string_view text) {
  text = TrimSpace(text);
  if (auto zoned = timetext::ParseRFC3339(text)) return *zoned;
  // The zone-less form; anything with a zone already failed above.
  if (text.size() > 10 && text[10] == 'T') {
    if (auto plain = timetext::ParseSQLite(text)) return *plain;
  }
  return {};
}

}  // namespace qb::checkout
