#pragma once

#include <cstdint>
#include <vector>

#include "internal/base/error.h"
#include "internal/modules/print/render/png.h"
#include "internal/storetime/zone.h"

namespace qb::print::testprint {

// The label printer test page as a PNG (encodePNGPage): a white page of the
// label's size at `dpi` (203 when below 1), each side at least 100 pixels,
// with a 2-pixel frame, a rule at a quarter of the height, the title
// "QUARN BRENK", "TEST PRINT", the time `now` as 2026-03-01 14:05:09, the
// size line ("50x30mm 203dpi") in a block font, two diagonals crossing in
// the lower half and a centred cross there, all in black. The page shows
// at a glance whether a printer's size, resolution and alignment are right.
//
// Fails only for a page beyond the renderer's pixel bound ("test page size
// out of range: <cause>") or when encoding fails.
[[nodiscard]] Result<PNGPage> RenderTestPage(int dpi, double width_mm, double height_mm,
                                                 const storetime::Time& now);

}  // namespace qb::print::testprint
