#pragma once

#include <cstdint>
#include <functional>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// The kit's modal frame, drawn as the top layer of a screen whose layout sets
// its minimum size to the whole area: a scrim at 168 x progress alpha, a
// shield that keeps pointer input from everything beneath and the keyboard
// focus inside the dialog, and a centred card of `widthDp` (at most the area
// less 32 dp, never below 0) sliding up 10 dp as progress goes from 0 to 1.
// The card does not scroll; content that needs more height scrolls itself. A
// card width of 0 draws no card and no content, but the scrim and the shield
// still. `onEscape`, for a dialog that Escape closes, is called for each
// Escape pressed while it is the topmost; without it Escape does nothing
// here. Keys still reach the screen's own shortcuts. Dialogs are not nested:
// one drawn inside another would share its Escape.
// With DialogScope::kWindow the scrim and the shield cover the whole window,
// drawn above the rest of the frame (the shell's sidebar, banners and
// margins too); the card stays centred in the area.
enum class DialogScope : std::uint8_t { kArea, kWindow };
toolkit::Dimensions DialogTransition(toolkit::Context& ctx, const toolkit::Theme& theme, float widthDp, float progress,
                                     toolkit::Widget content, const std::function<void()>& onEscape = {},
                                     DialogScope scope = DialogScope::kArea);

}  // namespace qb::components
