#pragma once

#include <vector>

#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/input.h"
#include "internal/ui/toolkit/ops.h"

struct ImDrawList;

namespace qb::toolkit {

// What the final pass hands back to the frame besides the drawing.
struct PassResult {
  std::vector<InputArea> areas;
  std::vector<Rect> cursorAreas;
  std::optional<clock::SteadyTime> redrawAt;
  // All the next frame changes, in window pixels, when every redraw asked
  // for named its area.
  std::optional<Rect> redrawArea;
  std::optional<TextInputRequest> textInput;
};

// Turns the frame's operation list into `list` (in window pixels), drawing
// deferred recordings after the rest, above it. `record`, when given,
// receives every drawn item.
PassResult FinalPass(const Ops& ops, Rect window, ImDrawList* list, DrawRecord* record);

}  // namespace qb::toolkit
