// The service-type picker of the cart pane: two segments, dine-in and
// takeaway, shown while the setting is on. It acts on its own clicks as it is
// drawn, so every cart it is drawn for has a service type.
#include <utility>

#include "internal/config/provider.h"
#include "internal/modules/checkout/cart/cart.h"
#include "internal/ui/components/clickables.h"
#include "internal/ui/components/color.h"
#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/panels/register/checkout_panel.h"
#include "internal/ui/panels/sale_texts/cart_label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::register_panel {
namespace {

// The texts the cart stores and order placement reads, byte for byte.
constexpr std::string_view kDineIn = "Dine-in";
constexpr std::string_view kTakeaway = "Takeaway";

constexpr float kSegmentHeightDp = 40;
constexpr float kSegmentRadiusDp = 8;

// `rect` filled with its corners rounded on the chosen sides only. The
// rounded ends and the square middle never overlap, so a translucent colour
// stays even.
void fillRoundedSides(toolkit::Context& ctx, toolkit::Rect rect, float radiusPx, toolkit::Color color, bool left,
                      bool right) {
  const int radius = static_cast<int>(radiusPx);
  const int x0 = left ? rect.x0 + radius : rect.x0;
  const int x1 = right ? rect.x1 - radius : rect.x1;
  auto roundedEnd = [&](toolkit::Rect end) {
    toolkit::PushClip(ctx, end);
    toolkit::FillRounded(ctx, rect, radiusPx, color);
    toolkit::PopClip(ctx);
  };
  if (left) roundedEnd({rect.x0, rect.y0, x0, rect.y1});
  toolkit::Fill(ctx, {x0, rect.y0, x1, rect.y1}, color);
  if (right) roundedEnd({x1, rect.y0, rect.x1, rect.y1});
}

}  // namespace

bool CheckoutPanel::serviceTypeEnabled() const { return cfg_ && cfg_->GetBool("checkout.service_type_enabled"); }

toolkit::Dimensions CheckoutPanel::layoutServiceTypePicker(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                           checkout::Cart& cart) {
  if (!serviceTypeEnabled()) return {};
  std::string current = cart.ServiceType();
  if (current.empty()) {
    current = kDineIn;
    cart.SetServiceType(current);
  }
  for (auto [button, value] : {std::pair{&serviceDineInBtn_, kDineIn}, std::pair{&serviceTakeawayBtn_, kTakeaway}}) {
    if (!button->Clicked(ctx) || current == value) continue;
    current = value;
    cart.SetServiceType(current);
    window_.RequestRedraw();
  }
  auto dineIn = [&](toolkit::Context& c) {
    return layoutServiceTypeSegment(c, theme, serviceDineInBtn_, kDineIn, current == kDineIn, true, false);
  };
  auto takeaway = [&](toolkit::Context& c) {
    return layoutServiceTypeSegment(c, theme, serviceTakeawayBtn_, kTakeaway, current == kTakeaway, false, true);
  };
  return toolkit::Inset{.top = 8}.Layout(ctx, [&](toolkit::Context& c) {
    return toolkit::Flex{}.Layout(c, {toolkit::Flexed(1, dineIn), toolkit::Flexed(1, takeaway)});
  });
}

toolkit::Dimensions CheckoutPanel::layoutServiceTypeSegment(toolkit::Context& ctx, const toolkit::Theme& theme,
                                                            toolkit::Clickable& button, std::string_view label,
                                                            bool active, bool roundLeft, bool roundRight) {
  const components::Palette& palette = components::P(theme);
  ctx.constraints.min.x = ctx.constraints.max.x;
  auto under = [&](toolkit::Context& u, toolkit::Point size) {
    const int height = u.Dp(kSegmentHeightDp);
    const int top = (size.y - height) / 2;
    const toolkit::Color fill = active             ? components::MulAlpha(components::BrandPrimary, 34)
                                : button.Hovered() ? components::RowHoverBg(theme)
                                                   : palette.SurfaceSubtle;
    fillRoundedSides(u, {0, top, size.x, top + height}, static_cast<float>(u.Dp(kSegmentRadiusDp)), fill, roundLeft,
                     roundRight);
  };
  auto text = [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    return toolkit::Inset{.top = 10, .bottom = 10}.Layout(c, [&](toolkit::Context& t) {
      return sale_texts::CartLabel(
          t, theme, toolkit::FontStack::kDefault, 14, active ? toolkit::Weight::kSemiBold : toolkit::Weight::kMedium,
          active ? components::BrandPrimary : palette.TextSecondary, label, toolkit::TextAlign::kMiddle);
    });
  };
  return components::PointerClickable(ctx, button, [&](toolkit::Context& c) {
    c.constraints.min.x = c.constraints.max.x;
    // The label centred in the segment, which may be taller than 40 dp.
    return components::LayoutOver(c, under, [&](toolkit::Context& content) {
      content.constraints.min.y = std::max(content.constraints.min.y, content.Dp(kSegmentHeightDp));
      return toolkit::Align(content, toolkit::Direction::kCenter, text);
    });
  });
}

}  // namespace qb::register_panel
