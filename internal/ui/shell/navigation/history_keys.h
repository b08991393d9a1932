#pragma once

#include <cstdint>

#include "internal/ui/toolkit/input.h"

namespace qb::shell {

enum class HistoryStep : std::uint8_t { kNone, kBack, kForward };

// The history shortcuts, read from the frame's keys with no focus needed;
// only presses count, and each takes exactly its modifiers:
//   Alt+Left / Alt+Right, with Ctrl, Shift or Super also allowed;
//   Command+[ / Command+], with Shift, Alt or Super also allowed;
//   the platform's Back key, with no modifier.
HistoryStep HistoryStepFor(const toolkit::KeyEvent& key);

}  // namespace qb::shell
