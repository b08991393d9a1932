#include "tests/gallery/forced_state.h"

namespace qb::gallery {

ForcedState::ForcedState(const toolkit::Context& ctx, const toolkit::Clickable& click, toolkit::Rect window,
                         State state)
    : ctx_(ctx) {
  router_.EndFrame({{.rect = window, .owner = &click, .focusable = true}});
  const toolkit::Point inside{window.x0 + 2, window.y0 + 2};
  if (state == State::kHovered || state == State::kPressed) router_.QueuePointerMove(inside);
  if (state == State::kPressed) router_.QueuePress(inside);
  if (state == State::kFocused) router_.Focus(&click);
  router_.BeginFrame();
  ctx_.source = toolkit::Source(&router_);
  if (state == State::kDisabled) ctx_.source = ctx_.source.Disabled();
}

}  // namespace qb::gallery
