#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "internal/events/bus.h"

namespace qb::checkout {

// Told a session's new revision, or -1 when the device WebSocket has just
// connected again and pushes may have been missed. It runs on a bus worker:
// it must be safe on any thread and must not block.
using PosPayRevisionCallback = std::function<void(std::int64_t revision)>;

// Turns the backend's pushes about one app payment session into hints for
// the screen showing it, which then reads the session again. Returns the
// function that ends the watch; without a bus nothing is watched.
events::UnsubscribeFunc WatchPosPay(const std::shared_ptr<events::Bus>& bus, std::string session_id,
                                    PosPayRevisionCallback callback);

}  // namespace qb::checkout
