/*
 * Turns the input routed to a clickable into clicks, a press history and its hover, press and
 * focus state. Clicked, Clicks and Layout all start with Update, which takes the input once per
 * frame, whichever is called first. Layout registers the area under this object's address, the tag
 * by which Update finds its events.
 */
#include "internal/ui/toolkit/clickable.h"

namespace qb::toolkit {

void Clickable::Update(const Context& ctx) {
  if (seen_ == ctx.source.Frame()) return;
  seen_ = ctx.source.Frame();
  // Clicks nobody took in the previous frame are dropped.
  clicks_ = 0;
  hovered_ = ctx.source.Hovered(this);
  focused_ = ctx.source.Focused(this);
  for (const InputEvent& e : ctx.source.Events(this)) {
    switch (e.kind) {
      case InputEvent::Kind::kPress:
        pressed_ = true;
        if (history_.size() == kHistory) history_.erase(history_.begin());
        history_.push_back({.position = e.position, .local = e.local, .start = ctx.now});
        break;
      case InputEvent::Kind::kRelease:
      case InputEvent::Kind::kCancel:
        // Ignores a release whose press was already ended, for example by a disabled frame.
        if (!pressed_) break;
        pressed_ = false;
        if (!history_.empty()) {
          history_.back().end = ctx.now;
          history_.back().cancelled = !(e.kind == InputEvent::Kind::kRelease && e.inside);
          if (!history_.back().cancelled) ++clicks_;
        }
        break;
      case InputEvent::Kind::kKeyClick:
        ++clicks_;
        break;
      default:
        break;
    }
  }
  if (!ctx.source.Enabled()) pressed_ = false;
}

bool Clickable::Clicked(const Context& ctx) {
  Update(ctx);
  if (clicks_ == 0) return false;
  --clicks_;
  return true;
}

int Clickable::Clicks(const Context& ctx) {
  Update(ctx);
  return clicks_;
}

Dimensions Clickable::Layout(Context& ctx, Widget content, Semantics semantics) {
  Update(ctx);
  if (description_ != semantics.description) description_.assign(semantics.description);
  // The area goes before the content so that clickables inside it lie above.
  std::uint32_t area = AddInputArea(ctx, this, {}, semantics.focusable, semantics.role, semantics.description);
  std::uint32_t cursor = AddCursorArea(ctx, {});
  Dimensions d = content(ctx);
  Rect bounds = Rect::FromSize({}, d.size);
  // The size is known only once the content has run, so the areas were added empty.
  ctx.ops->At(area).rect = bounds;
  ctx.ops->At(cursor).rect = bounds;
  return d;
}

}  // namespace qb::toolkit
