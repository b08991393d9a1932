#pragma once

#include "internal/events/topic.h"

namespace qb::offline_orders {

// The queue changed in a way its readers care about: a sale was captured, a
// sync run sent or failed rows, staff re-queued failed rows. Whoever made the
// change publishes it; the queue itself publishes nothing.
inline constexpr events::Topic<events::NoPayload> kChanged{"offline_orders.changed"};

}  // namespace qb::offline_orders
