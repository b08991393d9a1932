// The details of one shift of the history.
#include <array>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/feedback/error_state.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/till/till_panel.h"
#include "internal/ui/panels/till/till_texts.h"
#include "internal/ui/panels/till/till_view_parts.h"

namespace qb::till_panel {

toolkit::Dimensions TillPanel::layoutDetail(toolkit::Context& ctx, const toolkit::Theme& theme) {
  // Without a shift the view is only a message and a way out. Its button shares backBtn_ with the
  // header's "← Back", so a click on either reaches the same state.
  if (!detailShift_) {
    const std::array<components::ErrorAction, 1> actions{
        components::ErrorAction{.Btn = &backBtn_, .Label = "← Back to Till", .Primary = true}};
    // A copy is tightened, so the caller's constraints stay as they were; minimum equal to maximum
    // gives the message the whole area.
    toolkit::Context centred = ctx;
    centred.constraints.min = centred.constraints.max;
    return components::ErrorState(centred, theme, "This shift is no longer available", "", actions);
  }
  // Built anew on each call and kept in a local, because `rows` captures it by reference and runs
  // in the last statement.
  const std::vector<DetailLine> lines = ShiftDetailLines(*detailShift_, currency());
  auto header = [&](toolkit::Context& c) {
    return SpaceBelow(c, 16, [&](toolkit::Context& hc) {
      return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
          hc, {toolkit::Rigid([&](toolkit::Context& bc) {
                 return toolkit::Inset{.right = 8}.Layout(bc, [&](toolkit::Context& b) {
                   return components::SmallGhostButton(b, theme, backBtn_, "← Back");
                 });
               }),
               toolkit::Rigid([&](toolkit::Context& tc) {
                 return TillText(tc, theme,
                                 {.sp = 20,
                                  .weight = toolkit::Weight::kSemiBold,
                                  .color = components::P(theme).TextPrimary,
                                  .display = true},
                                 "Shift Details");
               })});
    });
  };
  auto rows = [&](toolkit::Context& c) {
    // The lines one under the other; their number varies with the shift.
    int y = 0;
    for (const DetailLine& line : lines) {
      y += toolkit::Place(c, {{c.constraints.max.x, 0}, {c.constraints.max.x, c.constraints.max.y - y}}, {0, y},
                          [&](toolkit::Context& rc) { return detailRow(rc, theme, line); })
               .size.y;
    }
    return toolkit::Dimensions{{c.constraints.max.x, y}};
  };
  toolkit::Context full = ctx;
  full.constraints.min.x = full.constraints.max.x;
  return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(full, {toolkit::Rigid(header), toolkit::Rigid(rows)});
}

// The 8 dp below are part of the size returned, so the caller can add up heights without adding
// gaps.
toolkit::Dimensions TillPanel::detailRow(toolkit::Context& ctx, const toolkit::Theme& theme, const DetailLine& line) {
  return SpaceBelow(ctx, 8, [&](toolkit::Context& c) {
    // Needed for kBetween to set the label at the left edge and the value at the right.
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Flex{.spacing = toolkit::Spacing::kBetween, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {toolkit::Rigid([&](toolkit::Context& lc) {
              return TillText(lc, theme, {.color = components::TextSec(theme)}, line.label);
            }),
            toolkit::Rigid([&](toolkit::Context& vc) {
              return TillText(vc, theme,
                              {.weight = toolkit::Weight::kMedium, .color = components::P(theme).TextPrimary},
                              line.value);
            })});
  });
}

}  // namespace qb::till_panel
