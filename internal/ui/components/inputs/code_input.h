#pragma once

#include <functional>
#include <string>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// The entry of short one-time codes: one rounded cell per character, the
// characters in capitals, the cell of the next character highlighted, and
// OnSubmit called as soon as the code is complete. The owner keeps it across
// frames and fills it in place.
struct CodeInput {
  std::string Label;
  std::string Error;  // also puts the cells in the invalid look
  bool Required = false;
  int Length = 0;         // characters of a complete code; below 1 counts as 6
  bool Disabled = false;  // stops the automatic submission only
  toolkit::Editor Editor;
  std::function<void()> OnSubmit;  // a complete code, and Enter; may be empty

  // Takes the editor's events (submitting before drawing) and draws caption,
  // cells and error line; returns their size.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  // The text as typed: neither upper-cased nor trimmed.
  const std::string& Text() const { return Editor.Text(); }
  // Empties the editor, clears Error and forgets the last submitted code.
  void Clear();

 private:
  toolkit::Dimensions layoutCells(toolkit::Context& ctx, const toolkit::Theme& theme);

  std::string lastSubmitted;
};

}  // namespace qb::components
