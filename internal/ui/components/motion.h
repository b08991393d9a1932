#pragma once

#include <chrono>

#include "internal/clock/clock.h"

namespace qb::toolkit {
struct Context;
}

// Eased values that a screen keeps in its state and advances once per frame
// by the frame time; a moving tween asks for the next frame 16 ms later.
namespace qb::components {

using Nanoseconds = std::chrono::nanoseconds;

// The zero record is valid: its first run starts from 0.
struct Tween {
  struct Stepped {
    float value;
    bool animating;
  };

  bool initialized = false;
  clock::SteadyTime startedAt{};  // the zero instant: no run in progress
  float start = 0;
  float target = 0;
  float value = 0;

  // Rests on v; the next change of target animates from it.
  void Reset(float v);
  // Advances to `now` towards `target` over `duration`.
  Stepped Step(clock::SteadyTime now, float newTarget, Nanoseconds duration);
  // The value to draw this frame; at the target at once with reduced motion.
  float Value(const toolkit::Context& ctx, float newTarget, Nanoseconds duration);
  // The eased (cubic ease-out) value at `now`, leaving the tween as it is.
  float current(clock::SteadyTime now, Nanoseconds duration) const;
};

// Hover and press feedback.
struct InteractionMotion {
  struct Values {
    float hover;
    float press;
  };

  Tween hover{};
  Tween press{};

  Values Update(const toolkit::Context& ctx, bool hovered, bool pressed);
};

// QUARN_BRENK_REDUCED_MOTION is "1", "on", "yes" or "true" (any case,
// surrounding blanks ignored); read on every call.
bool ReducedMotion();

}  // namespace qb::components
