#pragma once

#include <string>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// An on/off switch (44 x 24 dp) with a caption left of it; only the switch
// is clickable. The owner may assign Value at any time.
class Toggle {
 public:
  bool Value = false;
  std::string Label;        // empty: no caption
  std::string Description;  // told to assistive technology; may be empty

  // Flips Value on a click of the frame (clearing, then setting, the change
  // flag) and draws caption and switch.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  // Whether the last Layout flipped Value; read between two Layout calls.
  bool Changed() const { return changed; }

 private:
  toolkit::Dimensions layoutSwitch(toolkit::Context& ctx, const toolkit::Theme& theme);

  bool changed = false;
  toolkit::Clickable click;
};

// The off track: TextDisabled in the light theme, Border in the dark one.
toolkit::Color toggleOffColor(const toolkit::Theme& theme);

}  // namespace qb::components
