/*
 * Paints the rows by hand inside a single driver frame, box then text for each, and passes on the
 * frame's error if it fails.
 */
#include "internal/ui/toolkit/testing/raw_baseline.h"

#include <imgui.h>

#include "internal/ui/toolkit/text/font_registry.h"

namespace qb::toolkit::testing {

Status DrawRawFrame(Headless& driver, FontKey font, std::span<const RawRow> rows) {
  auto drawn = driver.Frame([&](Context&) {
    FontUse use = driver.Fonts().Use(font, "");
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const float px = static_cast<float>(font.px);
    for (const RawRow& row : rows) {
      list->AddRectFilled({static_cast<float>(row.box.x0), static_cast<float>(row.box.y0)},
                          {static_cast<float>(row.box.x1), static_cast<float>(row.box.y1)},
                          IM_COL32(row.fill.r, row.fill.g, row.fill.b, row.fill.a), row.radius);
      // Added after the box because ImGui paints a list in order, so a box added later would cover
      // the text. The explicit end pointer spares ImGui the search for a terminator.
      list->AddText(use.font, px, {static_cast<float>(row.textAt.x), static_cast<float>(row.textAt.y)},
                    IM_COL32(row.ink.r, row.ink.g, row.ink.b, row.ink.a), row.text.data(),
                    row.text.data() + row.text.size());
    }
  });
  if (!drawn) return Fail(drawn.error());
  return Ok();
}

}  // namespace qb::toolkit::testing
