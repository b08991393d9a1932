#pragma once

#include <deque>
#include <string>
#include <vector>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// One choice of a radio group: the value it stands for and its caption.
struct RadioOption {
  std::string Value;
  std::string Label;
};

// A row of round buttons of which one is chosen. Each option, ring and
// caption, is one target of at least 44 dp, focusable; a click, Space or
// Enter chooses it. A disabled context draws the group greyed and takes no
// input. The owner may assign Value at any time, also to no option's value.
class RadioGroup {
 public:
  std::vector<RadioOption> Options;
  std::string Value;
  // The caption's size at the base text size of 16 sp; it scales with it.
  float LabelSp = 14;
  // The ring's diameter.
  float IconDp = 20;

  // Chooses the option clicked in the frame (clearing, then setting, the
  // change flag) and draws the options left to right, 16 dp apart.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  // Whether the last Layout chose another value; read between two Layout calls.
  bool Changed() const { return changed; }

 private:
  toolkit::Dimensions layoutOption(toolkit::Context& ctx, const toolkit::Theme& theme, std::size_t index);

  bool changed = false;
  // One per option, grown and never shrunk, so that a click survives a change of options.
  std::deque<toolkit::Clickable> clicks;
};

}  // namespace qb::components
