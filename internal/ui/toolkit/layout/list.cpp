#include "internal/ui/toolkit/layout/list.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "internal/ui/toolkit/paint.h"

namespace qb::toolkit {
namespace {

// Far beyond any window: children take their own length along the axis.
constexpr int kUnbounded = 1 << 24;

// The children in view, laid out from a position.
class Visible {
 public:
  Visible(Context& ctx, Axis axis, Constraints child, List::Element element, int count)
      : ctx_(ctx), axis_(axis), child_(child), element_(element), count_(count) {}

  // Lays out the children that fill `viewport` pixels from `p`, moved so
  // that neither end of the list leaves its own end of the view; returns
  // the position they were laid out from.
  ListPosition Fill(ListPosition p, int viewport) {
    children_.clear();
    extent_ = 0;
    if (count_ == 0) return {};
    p.first = std::clamp(p.first, 0, count_ - 1);
    Prepend(p);
    // Past the children scrolled out before the start; the last one stays.
    while (children_.empty()) {
      Measured m = Lay(p.first);
      if (p.offset < Length(m) || p.first == count_ - 1) {
        Append(m);
      } else {
        p.offset -= Length(m);
        ++p.first;
      }
    }
    while (End(p) < viewport && Next(p) < count_) Append(Lay(Next(p)));
    if (End(p) < viewport) {
      p.offset -= viewport - End(p);
      Prepend(p);
    }
    return p;
  }

  // How long child `index` is, laying it out when it is not in view.
  int LengthOf(ListPosition p, int index) {
    const int k = index - p.first;
    if (k >= 0 && k < static_cast<int>(children_.size())) return Length(children_[static_cast<std::size_t>(k)]);
    return Length(Lay(index));
  }
  // Whether child `index` lies wholly within the view, or fills it.
  bool Shows(ListPosition p, int index, int viewport) const {
    const int k = index - p.first;
    if (k < 0 || k >= static_cast<int>(children_.size())) return false;
    int start = -p.offset;
    for (int i = 0; i < k; ++i) start += Length(children_[static_cast<std::size_t>(i)]);
    const int end = start + Length(children_[static_cast<std::size_t>(k)]);
    return (start >= 0 && end <= viewport) || (start <= 0 && end >= viewport);
  }

  const std::deque<Measured>& Children() const { return children_; }
  int Extent() const { return extent_; }
  int End(ListPosition p) const { return extent_ - p.offset; }
  int Next(ListPosition p) const { return p.first + static_cast<int>(children_.size()); }
  int Length(const Measured& m) const { return MainOf(axis_, m.dims.size); }

 private:
  Measured Lay(int index) {
    return Measure(ctx_, child_, [&](Context& c) { return element_(c, index); });
  }
  void Append(Measured m) {
    extent_ += Length(m);
    children_.push_back(m);
  }
  // Back over the children that came into view before the first one.
  void Prepend(ListPosition& p) {
    while (p.offset < 0 && p.first > 0) {
      Measured m = Lay(--p.first);
      p.offset += Length(m);
      extent_ += Length(m);
      children_.push_front(m);
    }
    p.offset = std::max(p.offset, 0);
  }

  Context& ctx_;
  Axis axis_;
  Constraints child_;
  List::Element element_;
  int count_;
  std::deque<Measured> children_;
  int extent_ = 0;
};

}  // namespace

void List::TakeInput(const Context& ctx, int count) {
  float notches = 0;
  for (const InputEvent& e : ctx.source.Events(this)) {
    if (e.kind != InputEvent::Kind::kWheel) continue;
    // A wheel that turns only one way scrolls a horizontal list too.
    notches += axis_ == Axis::kVertical ? e.wheel.y : (e.wheel.x != 0 ? e.wheel.x : e.wheel.y);
  }
  position_.offset += static_cast<int>(std::lround(notches * static_cast<float>(ctx.Dp(kWheelStepDp))));
  const float dragged = bar_.TakeDrag(ctx);
  if (dragged != 0 && averagePx_ > 0) {
    // In children, so that a long drag lays out no more than a short one.
    const double at = std::clamp(position_.first + position_.offset / averagePx_ + double{dragged} * count, 0.0,
                                 static_cast<double>(count));
    position_.first = static_cast<int>(at);
    position_.offset = static_cast<int>(std::lround((at - position_.first) * averagePx_));
  }
}

Dimensions List::Layout(Context& ctx, const Theme& theme, int count, Element element) {
  count = std::max(count, 0);
  TakeInput(ctx, count);
  const Constraints cs = ctx.constraints;
  const int strip = ctx.Dp(Scrollbar::kStripDp);
  const int viewport = MainOf(axis_, cs.max);
  const int crossMax = std::max(CrossOf(axis_, cs.max) - strip, 0);
  const int crossMin = std::clamp(CrossOf(axis_, cs.min) - strip, 0, crossMax);
  const Constraints child{AlongAxis(axis_, 0, crossMin), AlongAxis(axis_, kUnbounded, crossMax)};
  // Beneath the children, so that a list inside a child takes the wheel over it.
  const std::uint32_t area = AddScrollArea(ctx, this, {});

  Visible visible(ctx, axis_, child, element, count);
  position_ = visible.Fill(position_, viewport);
  if (target_ && count > 0) {
    const int index = std::clamp(*target_, 0, count - 1);
    if (index <= position_.first) {
      position_ = visible.Fill({index, 0}, viewport);
    } else if (!visible.Shows(position_, index, viewport)) {
      const int length = visible.LengthOf(position_, index);
      position_ = visible.Fill({index, std::min(length - viewport, 0)}, viewport);
    }
  }
  target_.reset();

  int cross = 0;
  for (const Measured& m : visible.Children()) cross = std::max(cross, CrossOf(axis_, m.dims.size));
  const int mainSize = std::clamp(std::min(visible.End(position_), viewport), MainOf(axis_, cs.min), viewport);
  const int crossSize = std::clamp(std::max(cross, crossMin) + strip, CrossOf(axis_, cs.min), CrossOf(axis_, cs.max));
  const Point size = AlongAxis(axis_, mainSize, crossSize);
  ctx.ops->At(area).rect = Rect::FromSize({}, size);

  PushClip(ctx, Rect::FromSize({}, AlongAxis(axis_, mainSize, crossSize - strip)));
  int at = -position_.offset;
  for (const Measured& m : visible.Children()) {
    ctx.ops->SetOffset(m.slot, AlongAxis(axis_, at, 0));
    ctx.ops->Call(m.recording);
    at += visible.Length(m);
  }
  PopClip(ctx);

  const int laid = static_cast<int>(visible.Children().size());
  ScrollView view{};
  if (laid > 0) {
    averagePx_ = static_cast<float>(visible.Extent()) / static_cast<float>(laid);
    const float total = averagePx_ * static_cast<float>(count);
    const float before = averagePx_ * static_cast<float>(position_.first) + static_cast<float>(position_.offset);
    const float shown = static_cast<float>(mainSize) / total;
    // The ends are known; only what lies between them is estimated.
    const bool atStart = position_.first == 0 && position_.offset == 0;
    const bool atEnd = visible.Next(position_) == count && visible.End(position_) <= mainSize;
    view.start = std::clamp(atStart ? 0 : atEnd ? 1 - shown : before / total, 0.0f, 1.0f);
    view.end = std::clamp(atEnd ? 1 : view.start + shown, view.start, 1.0f);
  }
  Place(ctx, Constraints::Exact(AlongAxis(axis_, mainSize, strip)), AlongAxis(axis_, 0, crossSize - strip),
        [&](Context& c) {
          bar_.Layout(c, theme, axis_, c.constraints.max, view);
          return Dimensions{c.constraints.max};
        });
  return {size, 0};
}

}  // namespace qb::toolkit
