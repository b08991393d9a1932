#pragma once

#include <optional>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/layout/layout.h"
#include "internal/ui/toolkit/layout/scrollbar.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::toolkit {

// Where a list is scrolled to: the first child in view and how many pixels
// of it lie before the list's start.
struct ListPosition {
  int first = 0;
  int offset = 0;

  friend bool operator==(const ListPosition&, const ListPosition&) = default;
};

// A scrolling list, kept by its screen across frames, with its scrollbar.
// It lays out only the children in view, from its position on, so a long
// list costs what its visible part costs; children may differ in length,
// and the scrollbar's picture of the whole is estimated from the ones laid
// out. The wheel over the list (a horizontal list takes a wheel that turns
// only vertically too) and a drag on the indicator scroll it; the
// position is clamped to the children there are, so neither end of the list
// leaves its own. The address is the list's identity: it must not move while
// on screen. UI thread only.
class List {
 public:
  // How far one notch of the wheel scrolls.
  static constexpr float kWheelStepDp = 48;

  // Lays out child `index`.
  using Element = FunctionRef<Dimensions(Context&, int index)>;

  List() = default;
  List(const List&) = delete;
  List& operator=(const List&) = delete;

  void SetAxis(Axis axis) { axis_ = axis; }
  const ListPosition& Position() const { return position_; }
  // At the next layout, scrolls as little as brings child `index` wholly
  // into view (its start, when it is longer than the list).
  void ScrollTo(int index) { target_ = index; }

  // Lays out the children in view of `count` children. Along its axis the
  // list takes the most it is offered, or what its children take when they
  // fit; across it, its widest child in view and the scrollbar's strip,
  // which is kept out of the children whether or not the indicator shows.
  Dimensions Layout(Context& ctx, const Theme& theme, int count, Element element);

 private:
  void TakeInput(const Context& ctx, int count);

  Axis axis_ = Axis::kVertical;
  ListPosition position_{};
  std::optional<int> target_;
  float averagePx_ = 0;  // a child's mean length along the axis when last laid out
  Scrollbar bar_;
};

}  // namespace qb::toolkit
