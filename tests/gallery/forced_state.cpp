/*
 * Draws a widget in a chosen input state within one frame. LayoutInState finds the owner of the
 * first focusable area in a dry layout, hands it to a ForcedState with a private router, and
 * places the widget with that context. The router must know the area before pointer events are
 * queued on it, and BeginFrame follows once they are all in.
 */
#include "tests/gallery/forced_state.h"

#include <chrono>

#include "internal/ui/toolkit/layout/layout.h"

namespace qb::gallery {
namespace {

// The owner of the first focusable area `draw` makes, from a layout without
// input recorded and never drawn.
toolkit::Tag FirstFocusable(toolkit::Context& ctx, toolkit::Widget draw) {
  toolkit::Context dry = ctx;
  dry.source = toolkit::Source();
  const std::uint32_t start = ctx.ops->StartRecording();
  draw(dry);
  const toolkit::Recording r = ctx.ops->StopRecording(start);
  // The copy writes to the same op list as ctx, so the dry layout's ops are exactly this range.
  // The first match wins; without one the caller gets nullptr.
  for (std::uint32_t i = r.begin; i < r.end; ++i) {
    const toolkit::Op& op = ctx.ops->All()[i];
    if (op.kind == toolkit::OpKind::kInputArea && op.flag) return op.ptr;
  }
  return nullptr;
}

}  // namespace

ForcedState::ForcedState(const toolkit::Context& ctx, toolkit::Tag owner, toolkit::Rect window, State state)
    : ctx_(ctx) {
  router_.EndFrame({{.rect = window, .owner = owner, .focusable = true}});
  const toolkit::Point inside{window.x0 + 2, window.y0 + 2};
  if (state == State::kHovered || state == State::kPressed) router_.QueuePointerMove(inside);
  if (state == State::kPressed || state == State::kClicked) router_.QueuePress(inside);
  if (state == State::kClicked) router_.QueueRelease(inside);
  if (state == State::kFocused) router_.Focus(owner);
  router_.BeginFrame();
  ctx_.source = toolkit::Source(&router_);
  if (state == State::kDisabled) ctx_.source = ctx_.source.Disabled();
}

ForcedState::ForcedState(const toolkit::Context& ctx, toolkit::Clickable& click, toolkit::Rect window,
                         State state)
    : ForcedState(ctx, static_cast<toolkit::Tag>(&click), window, state) {
  if (state == State::kPressed) {
    toolkit::Context earlier = ctx_;
    earlier.now -= std::chrono::seconds(1);
    click.Clicks(earlier);  // takes the press now, dated a second back
  }
}

void LayoutInState(toolkit::Context& ctx, State state, toolkit::Point at, toolkit::Constraints room,
                   toolkit::Widget draw) {
  const bool aimed = state == State::kFocused || state == State::kClicked || state == State::kHovered;
  const toolkit::Tag owner = aimed ? FirstFocusable(ctx, draw) : nullptr;
  ForcedState input(ctx, owner, toolkit::Rect::FromSize(at, {ctx.Dp(8), ctx.Dp(8)}), state);
  // The first placement takes the click and changes the widget, the second draws the result.
  // Whatever `draw` refers to must therefore outlive both calls.
  if (state == State::kClicked) {
    toolkit::Context earlier = input.Context();
    earlier.now -= std::chrono::seconds(1);
    const std::uint32_t start = ctx.ops->StartRecording();
    toolkit::Place(earlier, room, at, draw);
    ctx.ops->StopRecording(start);
  }
  toolkit::Place(input.Context(), room, at, draw);
}

}  // namespace qb::gallery
