/*
 * Lays out widgets in rows, columns, stacks, insets and aligned boxes, working in whole pixels.
 * Where a child's place depends on its size or its siblings', Measure records its operations under
 * an open offset; the container then works out the positions, fills them in with SetOffset and
 * calls the recordings in child order. Where the offset is known beforehand, as in an inset, Place
 * runs the child directly. Both helpers swap the context's constraints for the child's and put the
 * old ones back, so a container can read its own constraints after its children ran. Baselines are
 * counted down from the top edge.
 */
#include "internal/ui/toolkit/layout/layout.h"

#include <algorithm>
#include <array>
#include <span>
#include <cmath>
#include <vector>

namespace qb::toolkit {
namespace {

// The children of one layout call, placed once all are measured and drawn
// in the order they were given; most layouts have a few, which need no
// allocation.
class PlacedList {
 public:
  // big_ gets its final size before view_ is taken, since a later resize would move the elements
  // from under the span. The span points into this object, so the list has to stay where it was
  // built.
  explicit PlacedList(std::size_t n) {
    if (n > small_.size()) big_.resize(n);
    view_ = n > small_.size() ? std::span<Measured>(big_) : std::span<Measured>(small_.data(), n);
  }
  Measured& operator[](std::size_t i) { return view_[i]; }
  std::span<Measured> All() { return view_; }
  std::size_t size() const { return view_.size(); }
  bool empty() const { return view_.empty(); }
  Measured& front() { return view_.front(); }

 private:
  std::array<Measured, 8> small_{};
  std::vector<Measured> big_;
  std::span<Measured> view_;
};

// Later children cover earlier ones, whatever order they were measured in.
void Draw(Context& ctx, PlacedList& placed) {
  for (const Measured& p : placed.All()) ctx.ops->Call(p.recording);
}

// Each axis is settled on its own, and kNW falls through both switches to {0, 0}. An inner size of
// 20 x 50 in 60 x 50 at kSE gives {40, 0}; an inner size larger than the outer gives a negative
// offset when centred or set at the far edge.
Point AlignIn(Direction d, Point outer, Point inner) {
  int x = 0;
  int y = 0;
  switch (d) {
    case Direction::kN: case Direction::kS: case Direction::kCenter: x = (outer.x - inner.x) / 2; break;
    case Direction::kNE: case Direction::kE: case Direction::kSE: x = outer.x - inner.x; break;
    default: break;
  }
  switch (d) {
    case Direction::kE: case Direction::kW: case Direction::kCenter: y = (outer.y - inner.y) / 2; break;
    case Direction::kSE: case Direction::kS: case Direction::kSW: y = outer.y - inner.y; break;
    default: break;
  }
  return {x, y};
}

}  // namespace

Measured Measure(Context& ctx, Constraints constraints, Widget w) {
  Constraints saved = ctx.constraints;
  ctx.constraints = constraints;
  std::uint32_t start = ctx.ops->StartRecording();
  // Pushed inside the recording, so that calling the recording replays the offset with the child,
  // with whatever value the slot was given by then.
  std::uint32_t slot = ctx.ops->PushOffset();
  Dimensions dims = w(ctx);
  ctx.ops->PopOffset();
  ctx.constraints = saved;
  return {slot, dims, ctx.ops->StopRecording(start)};
}

Dimensions Place(Context& ctx, Constraints constraints, Point offset, Widget w) {
  Constraints saved = ctx.constraints;
  ctx.constraints = constraints;
  ctx.ops->PushOffset(offset);
  Dimensions dims = w(ctx);
  ctx.ops->PopOffset();
  ctx.constraints = saved;
  return dims;
}

// Rigid children are measured first, in order, each offered what the ones before it left; weighted
// children then divide the remainder. Only when all sizes are known are positions set and the
// recordings drawn.
Dimensions Flex::Layout(Context& ctx, std::initializer_list<FlexChild> children) const {
  const Constraints cs = ctx.constraints;
  const int mainMin = MainOf(axis, cs.min);
  const int mainMax = MainOf(axis, cs.max);
  const int crossMax = CrossOf(axis, cs.max);
  // Children that sit in the middle or at the end keep their own cross size:
  // stretched to the row's minimum they would fill it and sit at its start.
  const bool stretch = alignment == Alignment::kStart || alignment == Alignment::kBaseline;
  const int childCrossMin = stretch ? CrossOf(axis, cs.min) : 0;

  PlacedList placed(children.size());
  int remaining = mainMax;
  float totalWeight = 0;
  std::size_t i = 0;
  for (const FlexChild& child : children) {
    if (child.weight > 0) {
      totalWeight += child.weight;
    } else {
      Constraints c{AlongAxis(axis, 0, childCrossMin), AlongAxis(axis, std::max(remaining, 0), crossMax)};
      placed[i] = Measure(ctx, c, child.widget);
      // This may fall below zero if a child reports more than it was offered, hence the clamps
      // where it is read.
      remaining -= MainOf(axis, placed[i].dims.size);
    }
    ++i;
  }
  const int flexTotal = std::max(remaining, 0);
  int flexLeft = flexTotal;
  i = 0;
  // The last weighted child takes all that is left instead of a rounded share, so no pixel is
  // lost: three equal weights in 100 px get 33, 33 and 34.
  std::size_t lastFlexed = children.size();
  for (std::size_t k = 0; k < children.size(); ++k) {
    if (children.begin()[k].weight > 0) lastFlexed = k;
  }
  for (const FlexChild& child : children) {
    if (child.weight > 0) {
      int share = i == lastFlexed ? flexLeft
                                  : static_cast<int>(std::lround(flexTotal * child.weight / totalWeight));
      // Shares rounded up can use up the space early: with four equal weights in 2 px, each 0.5
      // rounds to 1, so the third is cut to 0.
      share = std::clamp(share, 0, flexLeft);
      flexLeft -= share;
      Constraints c{AlongAxis(axis, share, childCrossMin), AlongAxis(axis, share, crossMax)};
      placed[i] = Measure(ctx, c, child.widget);
    }
    ++i;
  }

  int size = 0;
  int maxCross = CrossOf(axis, cs.min);
  int maxBaseline = 0;
  for (const Measured& p : placed.All()) {
    size += MainOf(axis, p.dims.size);
    maxCross = std::max(maxCross, CrossOf(axis, p.dims.size));
    maxBaseline = std::max(maxBaseline, p.dims.baseline);
  }
  // Only the minimum creates space to spread; with a main-axis minimum of 0 the spacing has no
  // effect. A minimum of 100 with two children of 10 leaves 80.
  const int space = std::max(mainMin - size, 0);
  const int n = static_cast<int>(placed.size());
  int mainPos = 0;
  // The space before the first child. kStart puts all of it in front, pushing the children to the
  // far end. With 80 px and two children, kAround gives 20, 40, 20 and kEvenly 26, 26, 26.
  switch (spacing) {
    case Spacing::kStart: mainPos = space; break;
    case Spacing::kSides: mainPos = space / 2; break;
    case Spacing::kAround: mainPos = n > 0 ? space / (n * 2) : 0; break;
    case Spacing::kEvenly: mainPos = space / (n + 1); break;
    default: break;
  }
  for (int k = 0; k < n; ++k) {
    const Measured& p = placed[static_cast<std::size_t>(k)];
    int c = CrossOf(axis, p.dims.size);
    int crossPos = 0;
    switch (alignment) {
      case Alignment::kEnd: crossPos = maxCross - c; break;
      case Alignment::kMiddle: crossPos = (maxCross - c) / 2; break;
      case Alignment::kBaseline:
        if (axis == Axis::kHorizontal) crossPos = maxBaseline - p.dims.baseline;
        break;
      default: break;
    }
    ctx.ops->SetOffset(p.slot, AlongAxis(axis, mainPos, crossPos));
    mainPos += MainOf(axis, p.dims.size);
    if (k + 1 < n) {
      switch (spacing) {
        case Spacing::kAround: mainPos += space / n; break;
        // The check above means n is at least 2 here, so the divisor is not zero.
        case Spacing::kBetween: mainPos += space / (n - 1); break;
        case Spacing::kEvenly: mainPos += space / (n + 1); break;
        default: break;
      }
    }
  }
  // The space after the last child, so that the reported size covers it. kSides gives the odd
  // pixel to the end (5 splits into 2 and 3), and kBetween with fewer than two children has no gap
  // to put it in.
  switch (spacing) {
    case Spacing::kEnd: mainPos += space; break;
    case Spacing::kSides: mainPos += space - space / 2; break;
    case Spacing::kAround: mainPos += n > 0 ? space / (n * 2) : space; break;
    case Spacing::kBetween: if (n <= 1) mainPos += space; break;
    case Spacing::kEvenly: mainPos += space / (n + 1); break;
    default: break;
  }
  Draw(ctx, placed);
  Dimensions dims{cs.Constrain(AlongAxis(axis, mainPos, maxCross)), 0};
  if (axis == Axis::kHorizontal) dims.baseline = maxBaseline;
  else if (!placed.empty()) dims.baseline = placed.front().dims.baseline;
  return dims;
}

// Two passes over the same indices: the order of measuring differs from the order of drawing, so
// an expanded child listed first can be sized by later ones and still lie beneath them.
Dimensions Stack::Layout(Context& ctx, std::initializer_list<StackChild> children) const {
  const Constraints cs = ctx.constraints;
  PlacedList placed(children.size());
  Point size = cs.min;
  std::size_t i = 0;
  for (const StackChild& child : children) {
    if (!child.expanded) {
      placed[i] = Measure(ctx, Constraints::Loose(cs.max), child.widget);
      size.x = std::max(size.x, placed[i].dims.size.x);
      size.y = std::max(size.y, placed[i].dims.size.y);
    }
    ++i;
  }
  i = 0;
  for (const StackChild& child : children) {
    if (child.expanded) {
      // The size so far becomes the child's minimum. An expanded child that comes out larger
      // raises it for the expanded ones after it.
      placed[i] = Measure(ctx, {cs.Constrain(size), cs.max}, child.widget);
      size.x = std::max(size.x, placed[i].dims.size.x);
      size.y = std::max(size.y, placed[i].dims.size.y);
    }
    ++i;
  }
  int baseline = 0;
  for (const Measured& p : placed.All()) {
    Point at = AlignIn(alignment, size, p.dims.size);
    ctx.ops->SetOffset(p.slot, at);
    // The first child with a baseline sets the stack's; 0 counts as having none.
    if (baseline == 0 && p.dims.baseline != 0) baseline = at.y + p.dims.baseline;
  }
  Draw(ctx, placed);
  return {size, baseline};
}

Dimensions Inset::Layout(Context& ctx, Widget w) const {
  const int t = ctx.Dp(top), r = ctx.Dp(right), b = ctx.Dp(bottom), l = ctx.Dp(left);
  const Constraints cs = ctx.constraints;
  // An inset wider than the room leaves the child 0 rather than a negative constraint: 8 px less 5
  // on either side gives 0.
  auto shrink = [](int v, int by) { return std::max(v - by, 0); };
  Constraints inner{{shrink(cs.min.x, l + r), shrink(cs.min.y, t + b)},
                    {shrink(cs.max.x, l + r), shrink(cs.max.y, t + b)}};
  Dimensions d = Place(ctx, inner, {l, t}, w);
  return {cs.Constrain({d.size.x + l + r, d.size.y + t + b}), d.baseline + t};
}

// The child is measured without a minimum, so it keeps its own size and the minimum becomes the
// room to align it in. A 20 x 20 child centred in a minimum of 600 x 450 goes to {290, 215};
// without a minimum it stays at the origin.
Dimensions Align(Context& ctx, Direction direction, Widget w) {
  const Constraints cs = ctx.constraints;
  Measured p = Measure(ctx, Constraints::Loose(cs.max), w);
  Point size{std::max(p.dims.size.x, cs.min.x), std::max(p.dims.size.y, cs.min.y)};
  Point at = AlignIn(direction, size, p.dims.size);
  ctx.ops->SetOffset(p.slot, at);
  ctx.ops->Call(p.recording);
  return {size, p.dims.baseline + at.y};
}

}  // namespace qb::toolkit
