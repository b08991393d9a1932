/*
 * Collects window input in a queue and hands it out to widgets by owner tag. BeginFrame drains the
 * queue against the areas that the previous EndFrame stored, so input is matched to what was laid
 * out last. Widgets then read their share with EventsFor, and EndFrame takes the new areas and
 * drops a focus or grab whose owner is gone. The latest_ fields follow the input as it is queued,
 * while pointer_ follows it as it is routed.
 */
#include "internal/ui/toolkit/input.h"

#include <algorithm>
#include <utility>

namespace qb::toolkit {

void Router::QueuePointerMove(Point position) {
  latest_ = position;
  latestInside_ = true;
  // Moves in a row collapse into the last one. A press between them keeps both, so the press still
  // happens at its place in the path.
  if (!queue_.empty() && queue_.back().kind == Queued::Kind::kMove) {
    queue_.back().position = position;
    return;
  }
  queue_.push_back({.kind = Queued::Kind::kMove, .position = position});
}
bool Router::MoveChangesHover(Point position) const {
  // While something is grabbed a move counts as a change wherever it goes, because it becomes a
  // drag event. Ask this before QueuePointerMove, which overwrites latest_ with the new position.
  if (!latestInside_ || grabbed_ != nullptr) return true;
  auto ownerAt = [&](Point p) {
    const InputArea* top = TopmostAt(p);
    return top != nullptr ? top->owner : nullptr;
  };
  return ownerAt(position) != ownerAt(latest_);
}
void Router::QueuePointerLeave() {
  latestInside_ = false;
  queue_.push_back({.kind = Queued::Kind::kLeave});
}
void Router::QueuePress(Point position) {
  latest_ = position;
  latestInside_ = true;
  queue_.push_back({.kind = Queued::Kind::kPress, .position = position});
}
void Router::QueueRelease(Point position) {
  // Unlike a press, a release does not mark the pointer as inside; latestInside_ keeps its value.
  latest_ = position;
  queue_.push_back({.kind = Queued::Kind::kRelease, .position = position});
}
void Router::QueueWheel(Point position, WheelMove move) {
  latest_ = position;
  latestInside_ = true;
  queue_.push_back({.kind = Queued::Kind::kWheel, .position = position, .wheel = move});
}
void Router::QueueKey(const KeyEvent& key) { queue_.push_back({.kind = Queued::Kind::kKey, .key = key}); }
void Router::QueueText(std::string text) {
  queue_.push_back({.kind = Queued::Kind::kText, .text = std::move(text)});
}

const InputArea* Router::TopmostAt(Point p) const {
  // Later areas lie on top, hence the reverse search. Wheel areas are passed over, so they don't
  // block a press or hover meant for what is below. The pointer returned is good until EndFrame
  // replaces the areas.
  for (auto it = areas_.rbegin(); it != areas_.rend(); ++it) {
    if (!it->wheel && it->rect.Contains(p)) return &*it;
  }
  return nullptr;
}

Tag Router::ScrollableAt(Point p) const {
  for (auto it = areas_.rbegin(); it != areas_.rend(); ++it) {
    // An area that takes no wheel lets the search go on, so a list still scrolls with the pointer
    // over a button in it.
    if (!it->rect.Contains(p)) continue;
    if (it->wheel) return it->owner;
    // A dialog holds the wheel as it holds presses.
    if (it->modal) return nullptr;
  }
  return nullptr;
}

bool Router::OwnerContains(Tag owner, Point p) const {
  return std::any_of(areas_.begin(), areas_.end(),
                     [&](const InputArea& a) { return a.owner == owner && a.rect.Contains(p); });
}

bool Router::IsText(Tag owner) const {
  return owner != nullptr &&
         std::any_of(areas_.begin(), areas_.end(), [&](const InputArea& a) { return a.owner == owner && a.text; });
}

void Router::Adopt(Tag owner) {
  focused_ = owner;
  // Strays reach the owner in the order they were typed, behind the events already routed this
  // frame. BeginFrame clears them, so they must be adopted within the same frame.
  for (InputEvent& e : stray_) Deliver(owner, std::move(e));
  stray_.clear();
}

void Router::Deliver(Tag owner, InputEvent event) {
  // Dropping events without an owner here lets callers pass grabbed_ or the result of ScrollableAt
  // unchecked.
  if (owner != nullptr) events_.emplace_back(owner, std::move(event));
}

void Router::MoveFocus(bool backwards) {
  std::vector<Tag> order;
  // Starting at modalFrom_ keeps Tab among the areas above an open dialog's own. An owner with
  // several areas counts once, at its first.
  for (std::size_t i = modalFrom_; i < areas_.size(); ++i) {
    const InputArea& a = areas_[i];
    if (a.focusable && std::find(order.begin(), order.end(), a.owner) == order.end()) {
      order.push_back(a.owner);
    }
  }
  if (order.empty()) return;
  auto at = std::find(order.begin(), order.end(), focused_);
  auto n = static_cast<std::ptrdiff_t>(order.size());
  // Adding n - 1 steps back without going negative: from the first of three, (0 + 2) % 3 is 2, the
  // last. If nothing in the order has the focus, Tab starts at the first and Shift+Tab at the
  // last.
  std::ptrdiff_t i = at == order.end() ? (backwards ? n - 1 : 0)
                                       : ((at - order.begin()) + (backwards ? n - 1 : 1)) % n;
  focused_ = order[static_cast<std::size_t>(i)];
}

void Router::RouteKey(const KeyEvent& key) {
  // Recorded before routing, so keys used up by Tab, Escape or a click are in the list too.
  keys_.push_back(key);
  if (key.pressed && key.key == Key::kTab) {
    MoveFocus((key.modifiers & kShift) != 0);
    return;
  }
  // Checked before the focus, so the dialog gets Escape even when a widget in it is focused.
  if (key.key == Key::kEscape && modalOwner_ != nullptr) {
    Deliver(modalOwner_, {.kind = InputEvent::Kind::kKey, .key = key});
    return;
  }
  const bool typing =
      key.pressed && key.modifiers == 0 && (key.key == Key::kEnter || key.key == Key::kBackspace);
  if (focused_ == nullptr) {
    // With no focus, plain Enter and Backspace wait among the strays, in order with typed text,
    // for a later Adopt.
    if (typing) {
      stray_.push_back({.kind = key.key == Key::kEnter ? InputEvent::Kind::kKeyClick : InputEvent::Kind::kKey,
                        .key = key});
    }
    return;
  }
  bool clicks = (key.key == Key::kEnter || key.key == Key::kSpace) && key.modifiers == 0;
  if (clicks) {
    // A plain Enter or Space clicks on the press; its release is swallowed.
    if (key.pressed) Deliver(focused_, {.kind = InputEvent::Kind::kKeyClick, .key = key});
    return;
  }
  Deliver(focused_, {.kind = InputEvent::Kind::kKey, .key = key});
}

void Router::BeginFrame() {
  ++frame_;
  events_.clear();
  keys_.clear();
  stray_.clear();
  pressed_.clear();
  while (!queue_.empty()) {
    Queued q = std::move(queue_.front());
    queue_.pop_front();
    switch (q.kind) {
      case Queued::Kind::kMove:
        pointer_ = q.position;
        pointerInside_ = true;
        Deliver(grabbed_, {.kind = InputEvent::Kind::kDrag, .position = q.position});
        break;
      case Queued::Kind::kLeave:
        pointerInside_ = false;
        break;
      case Queued::Kind::kPress: {
        pointer_ = q.position;
        pointerInside_ = true;
        // A second press before the release takes over the grab, so the first owner is told that
        // its press is off.
        if (grabbed_ != nullptr) Deliver(grabbed_, {.kind = InputEvent::Kind::kCancel});
        const InputArea* hit = TopmostAt(q.position);
        grabbed_ = hit != nullptr ? hit->owner : nullptr;
        // A press on an editor gives it the focus at once, so that what is
        // typed behind the press, before a frame has laid the editor out,
        // is its own.
        if (IsText(grabbed_)) {
          focused_ = grabbed_;
        } else if (grabbed_ != focused_ && IsText(focused_)) {
          // A press elsewhere takes the focus from an editor, but leaves it with a widget that
          // isn't text.
          focused_ = nullptr;
        }
        // A press that hits nothing is stored as null, which PressedOutside counts as outside.
        pressed_.push_back(grabbed_);
        Deliver(grabbed_, {.kind = InputEvent::Kind::kPress,
                           .position = q.position,
                           .local = hit != nullptr ? q.position - Point{hit->rect.x0, hit->rect.y0} : Point{},
                           .inside = true});
        break;
      }
      case Queued::Kind::kRelease:
        pointer_ = q.position;
        if (grabbed_ != nullptr) {
          Deliver(grabbed_, {.kind = InputEvent::Kind::kRelease,
                             .position = q.position,
                             .inside = OwnerContains(grabbed_, q.position)});
          grabbed_ = nullptr;
        }
        break;
      case Queued::Kind::kWheel:
        pointer_ = q.position;
        pointerInside_ = true;
        Deliver(ScrollableAt(q.position), {.kind = InputEvent::Kind::kWheel, .position = q.position, .wheel = q.wheel});
        break;
      case Queued::Kind::kKey:
        RouteKey(q.key);
        break;
      case Queued::Kind::kText:
        if (IsText(focused_)) {
          Deliver(focused_, {.kind = InputEvent::Kind::kText, .text = q.text});
        } else {
          stray_.push_back({.kind = InputEvent::Kind::kText, .text = q.text});
        }
        break;
    }
  }
  // Hover is worked out once, from the final position, so areas crossed between two frames don't
  // show as hovered.
  const InputArea* top = pointerInside_ ? TopmostAt(pointer_) : nullptr;
  hovered_ = top != nullptr ? top->owner : nullptr;
}

void Router::EndFrame(std::vector<InputArea> areas) {
  areas_ = std::move(areas);
  modalFrom_ = 0;
  modalOwner_ = nullptr;
  // Finds the topmost modal area. With one at index 2, modalFrom_ is 3, the first area above it;
  // without one it stays 0.
  for (std::size_t i = areas_.size(); i > 0; --i) {
    if (areas_[i - 1].modal) {
      modalFrom_ = i;
      modalOwner_ = areas_[i - 1].owner;
      break;
    }
  }
  auto shown = [&](Tag owner) {
    return std::any_of(areas_.begin(), areas_.end(), [&](const InputArea& a) { return a.owner == owner; });
  };
  // A dialog that opens takes the focus from what lies beneath it.
  auto reachable = [&](Tag owner) {
    return std::any_of(areas_.begin() + static_cast<std::ptrdiff_t>(modalFrom_), areas_.end(),
                       [&](const InputArea& a) { return a.owner == owner; });
  };
  if (focused_ != nullptr && !reachable(focused_)) focused_ = nullptr;
  // A grab needs its owner shown anywhere, not above the dialog, so a drag begun below survives a
  // dialog opening.
  if (grabbed_ != nullptr && !shown(grabbed_)) grabbed_ = nullptr;
}

bool Router::PressedOutside(Tag owner) const {
  // One press elsewhere is enough, even if another press this frame hit the owner.
  return std::any_of(pressed_.begin(), pressed_.end(), [&](Tag t) { return t != owner; });
}

std::vector<InputEvent> Router::EventsFor(Tag owner) const {
  std::vector<InputEvent> out;
  for (const auto& [tag, event] : events_) {
    // Events are copied and stay in the list, so asking twice in a frame gives the same answer.
    if (tag == owner) out.push_back(event);
  }
  return out;
}

}  // namespace qb::toolkit
