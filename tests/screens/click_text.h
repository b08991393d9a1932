#pragma once

#include <string_view>

#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/frame/frame.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::screens {

// Staff's click on a text of a scene: a frame of `layout`, a click in the
// middle of the first text drawn so (none when there is none), and the
// frame that takes it.
inline void ClickText(toolkit::testing::Headless& driver, toolkit::FrameLayout layout, std::string_view text) {
  (void)driver.Frame(layout);
  for (const toolkit::DrawnItem& item : driver.Record().items) {
    if (item.kind == toolkit::DrawnItem::Kind::kText && item.text == text) {
      driver.Click({(item.rect.x0 + item.rect.x1) / 2, (item.rect.y0 + item.rect.y1) / 2});
      break;
    }
  }
  (void)driver.Frame(layout);
}

}  // namespace qb::screens
