/*
 * Builds the error view as a centred column from four local lambdas: icon, title, message and a
 * row of buttons. The gaps belong to the lambdas' own Insets, and an absent title or an empty
 * action list returns before its Inset, so no gap is left behind. The button row is placed by hand
 * through offset slots in the operation record, because the height to centre against is known only
 * once the last button is laid out.
 */
#include "internal/ui/components/feedback/error_state.h"

#include <algorithm>

#include "internal/ui/components/buttons/buttons.h"
#include "internal/ui/components/icons.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"

namespace qb::components {

using toolkit::Rigid;

Dimensions ErrorState(Context& ctx, const Theme& theme, std::string_view title, std::string_view message,
                      std::span<const ErrorAction> actions) {
  auto icon = [&](Context& c) {
    return toolkit::Inset{.bottom = 12}.Layout(c, [&](Context& ic) { return LayoutIcon(ic, Icons().error, 40, StatusDanger); });
  };
  auto titleLabel = [&](Context& c) {
    if (title.empty()) return Dimensions{};
    return toolkit::Inset{.bottom = 6}.Layout(c, [&](Context& lc) {
      return toolkit::LayoutLabel(lc, theme,
                                  {.weight = toolkit::Weight::kSemiBold,
                                   .sizeSp = theme.textSize,
                                   .color = P(theme).TextPrimary,
                                   .align = toolkit::TextAlign::kMiddle},
                                  title);
    });
  };
  auto messageLabel = [&](Context& c) {
    if (message.empty()) return Dimensions{};
    return toolkit::LayoutLabel(
        c, theme, {.sizeSp = theme.textSize * 12 / 16, .color = TextSec(theme), .align = toolkit::TextAlign::kMiddle},
        message);
  };
  // Buttons one after another, each with 8 dp after it.
  auto row = [&](Context& c) {
    // This tests the list, not the buttons drawn: a list whose entries are all skipped below still
    // takes the 16 dp gap.
    if (actions.empty()) return Dimensions{};
    return toolkit::Inset{.top = 16}.Layout(c, [&](Context& rc) {
      int x = 0;
      int height = 0;
      std::vector<std::pair<std::uint32_t, int>> placed;  // offset slot, height
      for (const ErrorAction& a : actions) {
        if (a.Btn == nullptr || a.Label.empty()) continue;
        // The slot is kept so that y can be set later; the PopOffset below must match this push,
        // or later drawing would stay shifted.
        const std::uint32_t slot = rc.ops->PushOffset({x, 0});
        Context bc = rc;
        // The width left after the earlier buttons. x includes their gaps and can pass the
        // maximum, so 300 - 308 becomes 0 rather than -8.
        bc.constraints = toolkit::Constraints::Loose({std::max(rc.constraints.max.x - x, 0), rc.constraints.max.y});
        Dimensions d = a.Primary ? PrimaryButton(bc, theme, *a.Btn, a.Label) : SmallSecondaryButton(bc, theme, *a.Btn, a.Label);
        rc.ops->PopOffset();
        placed.emplace_back(slot, d.size.y);
        // The gap follows the last button too, so the visible buttons sit about 4 dp left of the
        // row's centre.
        x += d.size.x + rc.Dp(8);
        height = std::max(height, d.size.y);
      }
      // Centred vertically against each other.
      for (auto [slot, h] : placed) {
        // x stays as placed and y alone changes: with heights 40 and 32 the lower button moves
        // down 4 px.
        toolkit::Point at = rc.ops->At(slot).offset;
        rc.ops->SetOffset(slot, {at.x, (height - h) / 2});
      }
      return Dimensions{{x, height}};
    });
  };
  return toolkit::Center(ctx, [&](Context& c) {
    c.constraints.max.x = std::min(c.constraints.max.x, c.Dp(480));
    return toolkit::Flex{.axis = toolkit::Axis::kVertical, .alignment = toolkit::Alignment::kMiddle}.Layout(
        c, {Rigid(icon), Rigid(titleLabel), Rigid(messageLabel), Rigid(row)});
  });
}

}  // namespace qb::components
