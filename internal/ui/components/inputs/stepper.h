#pragma once

#include <string_view>

#include "internal/ui/toolkit/clickable.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// A whole number between Min and Max (within 0 to 9999) with a "−" button,
// the typed number and a "+" button. The owner sets Value, Min and Max
// before the first Layout and afterwards reads Value, or shows another one
// through SetValue. A Value set
// outside the bounds is shown unchanged: "−" still lowers one above Max,
// "+" does nothing, and a typed number is taken only within the bounds.
class Stepper {
 public:
  int Value = 0;
  int Min = 0;
  int Max = 0;

  // Takes the clicks and typing of the frame (clearing, then setting, the
  // change flag) and draws the row.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  // Whether the last Layout changed Value; read between two Layout calls.
  bool Changed() const { return changed; }
  // The owner's new value (a reload), shown as it is from the next Layout
  // on; not a change, and any typing under way is replaced.
  void SetValue(int value);

 private:
  void syncEditor();
  void setEditorText();
  toolkit::Dimensions stepButton(toolkit::Context& ctx, const toolkit::Theme& theme, toolkit::Clickable& click,
                                 std::string_view label, bool disabled);

  bool changed = false;
  toolkit::Clickable minus;
  toolkit::Clickable plus;
  toolkit::Editor editor;
  bool editorInit = false;
};

}  // namespace qb::components
