#pragma once

#include "internal/events/topic.h"

namespace qb::checkout {

// The till's voids or the store's waiting cancels changed; the screens
// reload their void state.
inline constexpr events::Topic<events::NoPayload> kVoidsChanged{"checkout.voids.changed"};

}  // namespace qb::checkout
