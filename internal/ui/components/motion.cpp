/*
 * Eases values towards a target over time, for hover and press effects. InteractionMotion feeds
 * two tweens, and Value advances each by the frame's time and asks for another frame while it is
 * still moving. The tween holds the state, so it must outlive the frame and be updated in each one
 * drawn.
 */
#include "internal/ui/components/motion.h"

#include <cstdlib>
#include <string>

#include "internal/base/text.h"
#include "internal/ui/toolkit/context.h"
#include "internal/utf8/white_space.h"

namespace qb::components {
namespace {

constexpr Nanoseconds kFrameInterval = std::chrono::milliseconds(16);
constexpr Nanoseconds kHoverDuration = std::chrono::milliseconds(160);
constexpr Nanoseconds kPressDuration = std::chrono::milliseconds(90);

}  // namespace

// Settles at v; the cleared start time makes current() return the target.
void Tween::Reset(float v) {
  initialized = true;
  start = target = value = v;
  startedAt = {};
}

float Tween::current(clock::SteadyTime now, Nanoseconds d) const {
  if (d.count() <= 0 || startedAt == clock::SteadyTime{}) return target;
  float p = static_cast<float>(std::chrono::duration_cast<Nanoseconds>(now - startedAt).count()) /
            static_cast<float>(d.count());
  // A time not after the start yields the start value.
  if (!(p > 0)) return start;
  if (p >= 1) return target;
  float q = 1 - p;
  // Cubic ease-out, fast at first: at half the duration q is 0.5 and e is 1 - 0.125 = 0.875.
  float e = 1 - q * q * q;
  return start + e * (target - start);
}

Tween::Stepped Tween::Step(clock::SteadyTime now, float newTarget, Nanoseconds d) {
  // A new tween starts from 0, so a first target of 1 is animated and a first target of 0 is at
  // rest.
  if (!initialized) {
    initialized = true;
    startedAt = now;
    start = 0;
    target = newTarget;
    value = 0;
  }
  // A new target in mid-flight starts from the value reached, over a full duration, so nothing
  // jumps: turned back at 0.875, it falls from 0.875.
  if (newTarget != target) {
    float v = current(now, d);
    start = v;
    target = newTarget;
    value = v;
    startedAt = now;
  }
  if (d.count() > 0 && value != target) {
    value = current(now, d);
    if (now - startedAt < d) return {value, true};
  }
  // Lands exactly on the target, free of rounding.
  value = target;
  return {target, false};
}

float Tween::Value(const toolkit::Context& ctx, float newTarget, Nanoseconds d) {
  if (ReducedMotion()) {
    // Keeps the state settled, so no old animation resumes if motion is allowed again.
    Reset(newTarget);
    return newTarget;
  }
  Stepped s = Step(ctx.now, newTarget, d);
  // A tween at rest requests no frames.
  if (s.animating) ctx.InvalidateAt(ctx.now + kFrameInterval);
  return s.value;
}

InteractionMotion::Values InteractionMotion::Update(const toolkit::Context& ctx, bool hovered, bool pressed) {
  float h = hover.Value(ctx, hovered ? 1.0f : 0.0f, kHoverDuration);
  float p = press.Value(ctx, pressed ? 1.0f : 0.0f, kPressDuration);
  return {h, p};
}

bool ReducedMotion() {
  const char* raw = std::getenv("QUARN_BRENK_REDUCED_MOTION");
  if (raw == nullptr) return false;
  // Spaces around the word and its case are ignored, so " On " counts; other values leave motion
  // on.
  const std::string v = AsciiLower(utf8::TrimWhiteSpace(raw));
  return v == "1" || v == "on" || v == "yes" || v == "true";
}

}  // namespace qb::components
