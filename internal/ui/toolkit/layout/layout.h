#pragma once

#include <cstdint>
#include <initializer_list>

#include "internal/ui/toolkit/context.h"

namespace qb::toolkit {

enum class Axis : std::uint8_t { kHorizontal, kVertical };

// The components of a point along an axis (main) and across it (cross).
inline int MainOf(Axis axis, Point p) { return axis == Axis::kHorizontal ? p.x : p.y; }
inline int CrossOf(Axis axis, Point p) { return axis == Axis::kHorizontal ? p.y : p.x; }
inline Point AlongAxis(Axis axis, int main, int cross) {
  return axis == Axis::kHorizontal ? Point{main, cross} : Point{cross, main};
}

// Where the children of a flex sit on the cross axis.
enum class Alignment : std::uint8_t { kStart, kEnd, kMiddle, kBaseline };

// How a flex spreads the main-axis space its children leave.
enum class Spacing : std::uint8_t { kEnd, kStart, kSides, kAround, kBetween, kEvenly };

enum class Direction : std::uint8_t { kNW, kN, kNE, kE, kSE, kS, kSW, kW, kCenter };

// A child of a flex: rigid ones take their own size first, weighted ones share
// what is left by weight.
struct FlexChild {
  float weight = 0;
  Widget widget;
};
inline FlexChild Rigid(Widget w) { return {0, w}; }
inline FlexChild Flexed(float weight, Widget w) { return {weight, w}; }

// A row or column.
struct Flex {
  Axis axis = Axis::kHorizontal;
  Spacing spacing = Spacing::kEnd;
  Alignment alignment = Alignment::kStart;

  Dimensions Layout(Context& ctx, std::initializer_list<FlexChild> children) const;
};

// A child of a stack: stacked ones decide the stack's size, expanded ones are
// then laid out at least that large.
struct StackChild {
  bool expanded = false;
  Widget widget;
};
inline StackChild Stacked(Widget w) { return {false, w}; }
inline StackChild Expanded(Widget w) { return {true, w}; }

// Children drawn on top of each other, aligned in the stack's size.
struct Stack {
  Direction alignment = Direction::kNW;

  Dimensions Layout(Context& ctx, std::initializer_list<StackChild> children) const;
};

// Space around a child, in dp.
struct Inset {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;

  static Inset Uniform(float dp) { return {dp, dp, dp, dp}; }
  Dimensions Layout(Context& ctx, Widget w) const;
};

// The child placed at `direction` within the minimum constraints.
Dimensions Align(Context& ctx, Direction direction, Widget w);
inline Dimensions Center(Context& ctx, Widget w) { return Align(ctx, Direction::kCenter, w); }

// Lays `w` out under `constraints`, its operations shifted by `offset`.
Dimensions Place(Context& ctx, Constraints constraints, Point offset, Widget w);

// A child laid out before it is placed: its operations are recorded under
// an offset (`slot`) that is set once its place is known, and drawn where
// the recording is called.
struct Measured {
  std::uint32_t slot = 0;
  Dimensions dims{};
  Recording recording{};
};
Measured Measure(Context& ctx, Constraints constraints, Widget w);

}  // namespace qb::toolkit
