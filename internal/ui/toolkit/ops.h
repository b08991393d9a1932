#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::toolkit {

class VectorIcon;

enum class OpKind : std::uint8_t {
  kFill,         // rect, color
  kRoundedFill,  // rect, radius, color
  kRing,         // rect, radius, width: between the rounded rect and the one inset by width
  kStroke,       // points [begin, end), width, color; closed when `flag`
  kText,         // one line: rect, text [begin, end), font, color
  kIcon,         // rect, icon, color
  kImage,        // rect, texture, uv
  kPushOffset,   // offset, relative to the enclosing one
  kPopOffset,
  kPushClip,     // rect, radius (0: rectangular)
  kPopClip,
  kInputArea,    // rect, tag; focusable when `flag`, modal when `modal`, only the wheel when `wheel`;
                 // description text [begin, end)
  kCursorArea,   // rect: the hand cursor
  kTextInput,    // rect: the focused editor's, which takes text of the InputKind in `id`
  kRedraw,       // deadline in `id` (steady nanoseconds)
  kMacro,        // a recording: the ops up to `end` are skipped here
  kCall,         // draws the recording [begin, end) here
  kDefer,        // draws the recording [begin, end) after the rest of the frame, above it
};

struct PointF {
  float x = 0;
  float y = 0;
};

struct Op {
  OpKind kind{};
  bool flag = false;
  bool modal = false;
  bool wheel = false;
  Rect rect{};
  Color color{};
  float radius = 0;
  float width = 0;
  Point offset{};
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  const void* ptr = nullptr;  // ImFont (text), VectorIcon (icon), owner tag (input area)
  FontKey font{};
  std::uint64_t id = 0;  // texture (image), deadline (redraw)
  float uv[4] = {0, 0, 1, 1};
};

// A range of recorded operations, drawn with Ops::Call or Ops::Defer.
struct Recording {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
};

// The operation list of one frame. Layouts append to it; the frame's final
// pass turns it into draw lists. Children are placed after they are measured
// by patching the offset they were recorded under.
class Ops {
 public:
  void Reset();

  std::uint32_t Size() const { return static_cast<std::uint32_t>(ops_.size()); }
  std::uint32_t Add(const Op& op);
  Op& At(std::uint32_t index) { return ops_[index]; }
  std::span<const Op> All() const { return ops_; }

  // Stores text or points beside the operations; returns [begin, end).
  std::pair<std::uint32_t, std::uint32_t> AddText(std::string_view text);
  std::pair<std::uint32_t, std::uint32_t> AddPoints(std::span<const PointF> points);
  std::string_view Text(std::uint32_t begin, std::uint32_t end) const {
    return std::string_view(text_).substr(begin, end - begin);
  }
  std::span<const PointF> Points(std::uint32_t begin, std::uint32_t end) const {
    return std::span<const PointF>(points_).subspan(begin, end - begin);
  }

  // An offset whose value is set once the content under it is measured.
  std::uint32_t PushOffset(Point offset = {});
  void SetOffset(std::uint32_t slot, Point offset) { ops_[slot].offset = offset; }
  void PopOffset();

  void PushClip(Rect rect, float radius = 0);
  void PopClip();

  // Everything added between StartRecording and StopRecording is kept out of
  // the place where it was recorded and drawn where Call or Defer put it.
  std::uint32_t StartRecording();
  Recording StopRecording(std::uint32_t start);
  void Call(Recording recording);
  void Defer(Recording recording);

 private:
  std::vector<Op> ops_;
  std::string text_{};
  std::vector<PointF> points_;
};

}  // namespace qb::toolkit
