#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/text/editor.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::components {

// A widget a field draws inside its box, kept by the field's owner.
using FieldWidget = std::function<toolkit::Dimensions(toolkit::Context&)>;

// The labelled text input of the forms: caption, a rounded box around the
// editor, and an error line. The owner keeps it across frames and fills it
// in place; the text lives in `Editor` (set it with Editor.SetText).
struct TextField {
  std::string Label;
  std::string Hint;
  std::string Error;  // also puts the box and the text in the invalid look
  bool Required = false;
  toolkit::Editor Editor;
  std::function<void()> OnSubmit;  // Enter; may be empty
  FieldWidget Leading;             // drawn in the box before the editor; may be empty
  FieldWidget Trailing;            // and after it

  // Takes the editor's events (Enter calls OnSubmit, before drawing) and
  // draws the field; returns the size of caption, box and error line.
  toolkit::Dimensions Layout(toolkit::Context& ctx, const toolkit::Theme& theme);
  const std::string& Text() const { return Editor.Text(); }
};

// The bordered box around an editor the caller styles itself: 1 px Border
// ring, 2 px BrandPrimary while focused, StatusDanger when invalid, over
// SurfaceSubtle (a faint StatusDanger tint when invalid); at least 48 dp high
// and as wide as offered.
toolkit::Dimensions BorderedEditor(toolkit::Context& ctx, const toolkit::Theme& theme, bool invalid,
                                   const toolkit::EditorStyle& style);

// The same with widgets before and after the editor (each may be empty).
toolkit::Dimensions borderedEditor(toolkit::Context& ctx, const toolkit::Theme& theme, bool invalid,
                                   const toolkit::EditorStyle& style, const FieldWidget& leading,
                                   const FieldWidget& trailing);

}  // namespace qb::components
