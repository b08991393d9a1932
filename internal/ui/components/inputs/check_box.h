#pragma once

#include <string>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// A tick box (18 dp) with a caption right of it. Box and caption are one
// target of at least 44 dp, focusable; a click, Space or Enter toggles it.
// The owner may assign Value at any time.
class CheckBox {
 public:
  bool Value = false;
  std::string Label;
  // The caption's size at the base text size of 16 sp; it scales with it.
  float LabelSp = 14;

  // Flips Value on a click of the frame (clearing, then setting, the change
  // flag) and draws box and caption, vertically centred.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  // Whether the last Layout flipped Value; read between two Layout calls.
  bool Changed() const { return changed; }

 private:
  bool changed = false;
  toolkit::Clickable click;
};

}  // namespace qb::components
