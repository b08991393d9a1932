#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::toolkit {

// One pointer press on a clickable, kept for ink ripples.
struct Press {
  Point position{};  // window pixels
  Point local{};     // within the clickable's area
  clock::SteadyTime start{};
  clock::SteadyTime end{};  // zero while held
  bool cancelled = false;
};

// What assistive technology would be told about a clickable.
struct Semantics {
  Role role = Role::kButton;
  std::string_view description;
  // False: taken by the pointer only, never in the Tab order, so that Enter
  // stays with the screen.
  bool focusable = true;
};

// A tappable area owned by a screen's state and kept across frames. It
// collects the frame's input when the frame first asks about it (Clicked or
// Layout), so a screen may check Clicked before or after laying it out.
class Clickable {
 public:
  Clickable() = default;
  Clickable(const Clickable&) = delete;
  Clickable& operator=(const Clickable&) = delete;

  // Takes one click of this frame; true once per click.
  bool Clicked(const Context& ctx);
  // Clicks of this frame not yet taken.
  int Clicks(const Context& ctx);

  bool Hovered() const { return hovered_; }
  bool Pressed() const { return pressed_; }
  bool Focused() const { return focused_; }
  void Focus(const Context& ctx) { ctx.source.Focus(this); }
  std::span<const Press> History() const { return history_; }
  const std::string& Description() const { return description_; }

  // Lays `content` out and makes its area this clickable's: it takes presses
  // and, unless the semantics say otherwise, keyboard focus, and shows the
  // hand cursor.
  Dimensions Layout(Context& ctx, Widget content, Semantics semantics = {});

 private:
  void Update(const Context& ctx);

  static constexpr std::size_t kHistory = 8;

  std::uint64_t seen_ = 0;  // frame whose input was taken
  int clicks_ = 0;
  bool hovered_ = false;
  bool pressed_ = false;
  bool focused_ = false;
  std::vector<Press> history_;
  std::string description_{};
};

}  // namespace qb::toolkit
