#include "internal/ui/components/layout/dialog.h"

#include <algorithm>

#include "internal/ui/components/layers.h"
#include "internal/ui/components/palette.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::components {
namespace {

using toolkit::Context;
using toolkit::Dimensions;
using toolkit::Point;
using toolkit::Rect;

constexpr toolkit::Color kScrim = toolkit::Rgb(0x0B0A13);
// Owns the pointer input over the scrim, which is dropped, and the Escape key.
constexpr char kShield = 0;
constexpr int kBeyondWindow = 1 << 15;

// The card of `widthDp`, centred in the area and dropped by what is left of
// the progress; none when the area is too narrow for one.
Dimensions Card(Context& ctx, const Theme& theme, float widthDp, float progress, toolkit::Widget content) {
  const int width = std::max(std::min(ctx.Dp(widthDp), ctx.constraints.max.x - ctx.Dp(32)), 0);
  if (width == 0) return {ctx.constraints.Constrain({})};
  const int drop = static_cast<int>(static_cast<float>(ctx.Dp(10)) * (1 - progress));
  ctx.ops->PushOffset({0, drop});
  Dimensions d = toolkit::Center(ctx, [&](Context& c) {
    c.constraints = {{width, 0}, {width, ctx.constraints.max.y}};
    auto under = [&](Context& uc, Point size) {
      const float r = static_cast<float>(uc.Dp(16));
      toolkit::FillRounded(uc, Rect::FromSize({}, size), r, P(theme).Border);
      toolkit::FillRounded(uc, {1, 1, size.x - 1, size.y - 1}, std::max(r - 1, 0.0f), P(theme).SurfaceElevated);
    };
    return LayoutOver(c, under, [&](Context& lc) { return toolkit::Inset::Uniform(24).Layout(lc, content); });
  });
  ctx.ops->PopOffset();
  return d;
}

}  // namespace

Dimensions DialogTransition(Context& ctx, const Theme& theme, float widthDp, float progress, toolkit::Widget content,
                            const std::function<void()>& onEscape, DialogScope scope) {
  if (onEscape) {
    for (const toolkit::InputEvent& e : ctx.source.Events(&kShield)) {
      if (e.kind == toolkit::InputEvent::Kind::kKey && e.key.key == toolkit::Key::kEscape && e.key.pressed) onEscape();
    }
  }
  progress = std::clamp(progress, 0.0f, 1.0f);
  const Rect area = Rect::FromSize({}, ctx.constraints.max);
  const bool window = scope == DialogScope::kWindow;
  // A deferred recording is clipped to the window, so a scrim past every
  // edge covers the whole of it wherever the area lies.
  const Rect dimmed = window ? Rect{-kBeyondWindow, -kBeyondWindow, kBeyondWindow, kBeyondWindow} : area;
  const std::uint32_t recording = window ? ctx.ops->StartRecording() : 0;
  toolkit::Color scrim = kScrim;
  scrim.a = static_cast<std::uint8_t>(168 * progress);
  toolkit::Fill(ctx, dimmed, scrim);
  toolkit::AddModalArea(ctx, &kShield, dimmed);
  const Dimensions d = Card(ctx, theme, widthDp, progress, content);
  if (window) ctx.ops->Defer(ctx.ops->StopRecording(recording));
  return d;
}

}  // namespace qb::components
