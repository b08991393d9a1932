/*
 * Draws the card, badge, loading and tooltip scenes. Each one paints the background first, then
 * sets components at fixed dp positions through At, which converts them to pixels and treats the
 * given size as an upper limit. The functions keep no state between calls and match the signature
 * of Scene::draw, through which the table in scenes.cpp reaches them.
 */
#include <array>

#include "internal/ui/components/feedback/badges.h"
#include "internal/ui/components/layout/cards.h"
#include "internal/ui/components/feedback/loading.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/components/feedback/tooltip.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"
#include "tests/gallery/scene_layout.h"
#include "tests/gallery/widget_scenes.h"

namespace qb::gallery {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;

namespace {

using namespace qb::components;
using toolkit::Constraints;
using toolkit::Rect;

Dimensions Body(Context& ctx, const Theme& theme, std::string_view text) {
  return toolkit::LayoutLabel(ctx, theme, {.sizeSp = 14, .color = P(theme).TextPrimary}, text);
}

}  // namespace

void CardsScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  // The content takes no space, so only what Card itself adds is seen.
  At(ctx, kEmptyCardAt, {100, 100}, [&](Context& c) { return Card(c, theme, [](Context&) { return Dimensions{}; }); });
  At(ctx, {100, 24}, {340, 300}, [&](Context& c) {
    return Card(c, theme, [&](Context& cc) {
      return toolkit::Flex{.axis = toolkit::Axis::kVertical}.Layout(
          cc, {toolkit::Rigid([&](Context& x) { return SectionHeader(x, theme, "Customer"); }),
               toolkit::Rigid([&](Context& x) { return Body(x, theme, "Ada Brenk, table 4"); }),
               toolkit::Rigid([&](Context& x) { return toolkit::Inset{.top = 12, .bottom = 12}.Layout(x, [&](Context& d) { return Divider(d, theme); }); }),
               toolkit::Rigid([&](Context& x) {
                 return toolkit::Flex{.alignment = toolkit::Alignment::kMiddle}.Layout(
                     x, {toolkit::Rigid([&](Context& m) { return SelectionMark(m); }),
                         toolkit::Rigid([&](Context& m) {
                           return toolkit::Inset{.left = 8}.Layout(m, [&](Context& l) { return Body(l, theme, "Selected row"); });
                         })});
               })});
    });
  });
  const std::array<std::pair<std::string_view, std::string_view>, 3> stats = {
      {{"12", "Open orders"}, {"3", "Waiting"}, {"148", "Today"}}};
  for (std::size_t i = 0; i < stats.size(); ++i) {
    // Cards up to 140 dp wide at a 150 dp step leave 10 dp between them; the third starts at 324
    // and ends by 464, inside the 480 dp scene.
    At(ctx, {24 + 150 * static_cast<int>(i), 220}, {140, 200},
       [&](Context& c) { return StatCard(c, theme, stats[i].first, stats[i].second); });
  }
}

void BadgesScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  At(ctx, kDotAt, {40, 40}, [&](Context& c) { return StatusDot(c, 12, StatusDanger); });
  At(ctx, kBadgeAt, {200, 40}, [&](Context& c) { return StatusBadge(c, theme, "Ready", StatusSuccess); });
  At(ctx, {160, 20}, {200, 40}, [&](Context& c) { return StatusBadge(c, theme, "Delivery", AccentIndigo); });
  At(ctx, {260, 20}, {200, 40}, [&](Context& c) { return StatusBadge(c, theme, "Failed", StatusDanger); });
  int x = 24;
  for (long long count : {1LL, 9LL, 99LL, 100LL}) {
    // At returns pixels while `x` counts dp, so the width is divided by the pixels in one dp
    // before the 12 dp gap is added. At density 2 a badge 40 px wide moves `x` from 24 to 24 + 20
    // + 12 = 56.
    x += At(ctx, {x, 70}, {200, 40}, [&](Context& c) { return UnreadBadge(c, theme, count); }).size.x /
             ctx.Dp(1) + 12;
  }
  At(ctx, {24, 110}, {200, 40}, [&](Context& c) { return ConnectionBadge(c, theme, true); });
  At(ctx, {160, 110}, {200, 40}, [&](Context& c) { return ConnectionBadge(c, theme, false); });
  int dx = 24;
  for (float d : {6.0f, 8.0f, 9.0f, 12.0f, 16.0f}) {
    At(ctx, {dx, 150}, {40, 40}, [&](Context& c) { return StatusDot(c, d, StatusWarning); });
    // The fixed step exceeds the largest dot by 12 dp, so the dots stay apart although their 40 dp
    // limits overlap.
    dx += 28;
  }
}

void LoadingScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  int x = 24;
  for (float size : {16.0f, 24.0f, 40.0f}) {
    At(ctx, {x, 24}, {60, 60}, [&](Context& c) { return Spinner(c, theme, size, BrandPrimary); });
    // Starts fall at 24, 64 and 112, and the 40 dp spinner ends at 152, clear of the row at 180.
    x += static_cast<int>(size) + 24;
  }
  At(ctx, {180, 30}, {300, 40}, [&](Context& c) { return LoadingRow(c, theme, "Loading orders…"); });
  At(ctx, {24, 90}, {420, 300}, [&](Context& c) { return SkeletonList(c, theme, 4); });
}

void TooltipScene(Context& ctx, const Theme& theme) {
  FillBackground(ctx, theme);
  const Rect sidebar = Rect::FromSize({}, {ctx.Dp(72), ctx.constraints.max.y});
  // The clip stays on while the control and its tooltip are laid out. It must be popped before the
  // card, which starts at 96 dp, outside the 72 dp sidebar, and would otherwise be cut away.
  toolkit::PushClip(ctx, sidebar);
  toolkit::Fill(ctx, sidebar, P(theme).SidebarBg);
  At(ctx, {12, 24}, {48, 48}, [&](Context& c) {
    const int s = c.Dp(48);
    toolkit::FillRounded(c, {0, 0, s, s}, static_cast<float>(c.Dp(10)), P(theme).SidebarActive);
    Tooltip(c, theme, true, {s, s}, "Switch to the dark theme");
    return Dimensions{{s, s}};
  });
  toolkit::PopClip(ctx);
  // Laying the card out after the tooltip call puts the tooltip's stacking to the test, since the
  // card is content that comes later.
  At(ctx, {96, 24}, {300, 200}, [&](Context& c) {
    return Card(c, theme, [&](Context& cc) { return Body(cc, theme, "Screen content drawn after the sidebar"); });
  });
}

}  // namespace qb::gallery
