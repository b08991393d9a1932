#pragma once

#include <algorithm>

#include "internal/clock/clock.h"
#include "internal/ui/toolkit/function_ref.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/input.h"
#include "internal/ui/toolkit/ops.h"
#include "internal/ui/toolkit/unit.h"

namespace qb::toolkit {

// The sizes a widget may take, in pixels.
struct Constraints {
  Point min{};
  Point max{};

  static Constraints Exact(Point size) { return {size, size}; }
  static Constraints Loose(Point max) { return {{}, max}; }
  Point Constrain(Point p) const {
    return {std::clamp(p.x, min.x, std::max(min.x, max.x)), std::clamp(p.y, min.y, std::max(min.y, max.y))};
  }
};

// The size a widget took, and its text baseline from the top (0 without text).
struct Dimensions {
  Point size{};
  int baseline = 0;
};

// The context a frame is laid out with: constraints, density, the frame's
// times, its input and the operation list. Passed by reference down the
// widget tree; layouts hand their children copies with narrower constraints.
struct Context {
  Constraints constraints{};
  Metric metric{};
  clock::SteadyTime now{};   // frame time: tweens, timed redraws
  clock::SystemTime wall{};  // wall time: phases of self-animating widgets
  Source source{};
  Ops* ops = nullptr;

  int Dp(float dp) const { return metric.Dp(dp); }
  int Sp(float sp) const { return metric.Sp(sp); }

  // The same frame with input turned off.
  Context Disabled() const {
    Context c = *this;
    c.source = source.Disabled();
    return c;
  }

  // Asks for another frame at `when` (at once when it has passed). `area`
  // (relative to the offset), when given, holds all that frame changes, so
  // the window repaints only there; none: anything may change.
  void InvalidateAt(clock::SteadyTime when, Rect area = {}) const {
    Op op{.kind = OpKind::kRedraw, .rect = area};
    op.id = static_cast<std::uint64_t>(when.time_since_epoch().count());
    ops->Add(op);
  }
  void Invalidate() const { InvalidateAt(now); }
};

using Widget = FunctionRef<Dimensions(Context&)>;

}  // namespace qb::toolkit
