// The Print Label screen's batch section: the three batch pills and, by the
// mode, its note or the batch dropdown.
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/print/common/panel_text.h"
#include "internal/ui/panels/print/label/label_panel.h"
#include "internal/ui/panels/print/label/label_widgets.h"

namespace qb::print_panels {

namespace {

constexpr toolkit::Color kNoBatchesAmber = toolkit::Rgb(0xF59E0B);
constexpr toolkit::Color kNewBatchBlue = toolkit::Rgb(0x389BF2);

}  // namespace

// Stacks the header, the mode pills and one mode-dependent row. It reads batchMode_ and batches_
// afresh at each call, so the row follows them on the next layout.
toolkit::Dimensions LabelPanel::layoutBatchSection(toolkit::Context& ctx, const toolkit::Theme& theme) {
  auto below = [&](toolkit::Context& c) -> toolkit::Dimensions {
    switch (batchMode_) {
      case BatchMode::kNone:
        return BodyText(c, theme, "No batch will be printed on the label.", 12, components::TextSec(theme));
      case BatchMode::kExisting:
        // An empty list skips the dropdown and goes on to the amber hint, which points to the mode
        // that needs no existing batch.
        if (!batches_.empty()) return batchDropdown_.Layout(c, theme);
        return BodyText(c, theme,
                        "No batches available for this item. Switch to \"New Batch\" to create one on print.", 12,
                        kNoBatchesAmber);
      case BatchMode::kNew:
        return BodyText(c, theme, "A new batch will be created automatically when you print.", 12, kNewBatchBlue);
    }
    // Each enumerator returns above, so this covers a value outside the enum and yields an empty
    // row.
    return {};
  };
  return SpacedRows(
      ctx, 8,
      {[&](toolkit::Context& c) { return components::SectionHeader(c, theme, "BATCH"); },
       [&](toolkit::Context& c) {
         // The flags compare one field with three different values, so at most one pill is marked
         // as chosen.
         return PillRow(c, theme,
                        {{&batchNoneBtn_, "None", batchMode_ == BatchMode::kNone},
                         {&batchExistingBtn_, "Existing Batch", batchMode_ == BatchMode::kExisting},
                         {&batchNewBtn_, "New Batch", batchMode_ == BatchMode::kNew}});
       },
       below});
}

}  // namespace qb::print_panels
