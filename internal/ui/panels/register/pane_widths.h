#pragma once

#include "internal/ui/toolkit/unit.h"

namespace qb::register_panel {

// The register's split of the width `availablePx` it is given: the cart pane
// takes 40 % of it, at least 360 dp (420 dp from a width of 1100 dp on) and
// at most 70 %; the catalogue pane gets the rest.
int CartPaneWidth(int availablePx, const toolkit::Metric& metric);

// The category column's width in dp beside a category panel `panelPx` wide:
// narrower than 760 dp gives the narrow column.
float CategoryColumnDp(int panelPx, const toolkit::Metric& metric);

}  // namespace qb::register_panel
