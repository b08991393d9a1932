#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/geometry.h"
#include "internal/ui/toolkit/input.h"
#include "internal/ui/toolkit/paint.h"

namespace qb::toolkit {

// What one frame drew, in window pixels, for tests to read back.
struct DrawnItem {
  enum class Kind : std::uint8_t { kFill, kRoundedFill, kRing, kStroke, kText, kIcon, kImage };
  Kind kind{};
  Rect rect{};  // the shape's own rectangle (a stroke's: its points' bounds)
  Rect clip{};  // where it may show
  Color color{};
  float radius = 0;
  float width = 0;
  std::string text{};   // texts: the line
  FontKey font{};       // texts
  bool exactFont = false;
  const void* icon = nullptr;
  std::uint64_t texture = 0;
  bool deferred = false;  // drawn above the rest of the frame
};

struct RecordedArea {
  Rect rect{};
  Tag owner = nullptr;
  bool focusable = false;
  Role role = Role::kNone;
  std::string description{};
  bool deferred = false;
  bool modal = false;  // takes every tap and wheel turn of what was drawn before it
  bool wheel = false;  // takes only the wheel: a scrolled view, never tapped
};

struct DrawRecord {
  std::vector<DrawnItem> items;
  std::vector<RecordedArea> areas;  // in drawing order: the last is topmost
  std::vector<Rect> cursorAreas;
  std::vector<clock::SteadyTime> redraws;
  std::optional<TextInputRequest> textInput;  // while an editor has the focus

  void Clear() { *this = {}; }
};

}  // namespace qb::toolkit
