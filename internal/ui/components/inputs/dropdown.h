#pragma once

#include <deque>
#include <string>
#include <vector>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// One text out of a short list: a bordered trigger with the selected text;
// a click opens the list over the rest of the window, a click on an item
// selects it and closes the list, a press anywhere else or Escape closes it;
// while it is open, Tab moves only among its rows. The owner
// keeps it across frames; the list stays open through frames in which the
// dropdown is not laid out.
class Dropdown {
 public:
  std::string Label;               // caption above the trigger; empty: none
  std::vector<std::string> Items;  // may be replaced at any time
  int Selected = -1;               // outside the list: nothing shown or marked

  // Takes the frame's presses and clicks (clearing, then setting, the change
  // flag) and draws caption and trigger; the open list is drawn above the
  // frame and adds nothing to the size.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  // Whether the last Layout changed Selected; read between two Layout calls.
  bool Changed() const { return changed; }

 private:
  toolkit::Dimensions layoutTrigger(toolkit::Context& ctx, const toolkit::Theme& theme);
  void layoutOverlay(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Point trigger);
  toolkit::Dimensions layoutRow(toolkit::Context& ctx, const toolkit::Theme& theme, std::size_t i);
  bool IsSelected(std::size_t i) const { return Selected >= 0 && static_cast<std::size_t>(Selected) == i; }

  bool expanded = false;
  bool changed = false;
  toolkit::Clickable toggle;
  std::deque<toolkit::Clickable> items;  // grows with Items, never shrinks
  bool backdrop = false;                 // its address names the backdrop's input area
};

}  // namespace qb::components
