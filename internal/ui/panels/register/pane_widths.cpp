/*
 * Works out the register's widths in whole pixels, converting the dp thresholds through the metric
 * before comparing.
 */
#include "internal/ui/panels/register/pane_widths.h"

#include <algorithm>

namespace qb::register_panel {

int CartPaneWidth(int availablePx, const toolkit::Metric& metric) {
  const int floorDp = availablePx < metric.Dp(1100) ? 360 : 420;
  // The 70 % cap is applied last and beats the floor: at one pixel per dp, 400 wide gives 280, not
  // 360.
  return std::min(availablePx * 7 / 10, std::max(availablePx * 2 / 5, metric.Dp(static_cast<float>(floorDp))));
}

float CategoryColumnDp(int panelPx, const toolkit::Metric& metric) { return panelPx < metric.Dp(760) ? 136 : 180; }

}  // namespace qb::register_panel
