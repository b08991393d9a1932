#pragma once

#include "internal/events/topic.h"

// What the void engine announces.
namespace qb::checkout {

// A void record changed; the screens reload their void state.
inline constexpr events::Topic<events::NoPayload> kVoidsChanged{"checkout.voids.changed"};

}  // namespace qb::checkout
