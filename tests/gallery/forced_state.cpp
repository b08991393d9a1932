#include "tests/gallery/forced_state.h"

#include <chrono>

namespace qb::gallery {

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

}  // namespace qb::gallery
