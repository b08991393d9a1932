/*
 * Appends a frame's operations to one list, with text and points in side buffers that operations
 * refer to by [begin, end). Indices returned here stay valid as the list grows, but not past
 * Reset().
 */
#include "internal/ui/toolkit/ops.h"

namespace qb::toolkit {

void Ops::Reset() {
  ops_.clear();
  text_.clear();
  points_.clear();
}

std::uint32_t Ops::Add(const Op& op) {
  ops_.push_back(op);
  return Size() - 1;
}

std::pair<std::uint32_t, std::uint32_t> Ops::AddText(std::string_view text) {
  auto begin = static_cast<std::uint32_t>(text_.size());
  text_.append(text);
  return {begin, static_cast<std::uint32_t>(text_.size())};
}

std::pair<std::uint32_t, std::uint32_t> Ops::AddPoints(std::span<const PointF> points) {
  auto begin = static_cast<std::uint32_t>(points_.size());
  points_.insert(points_.end(), points.begin(), points.end());
  return {begin, static_cast<std::uint32_t>(points_.size())};
}

std::uint32_t Ops::PushOffset(Point offset) {
  Op op{.kind = OpKind::kPushOffset};
  op.offset = offset;
  return Add(op);
}

void Ops::PopOffset() { Add({.kind = OpKind::kPopOffset}); }

void Ops::PushClip(Rect rect, float radius) {
  Add({.kind = OpKind::kPushClip, .rect = rect, .radius = radius});
}

void Ops::PopClip() { Add({.kind = OpKind::kPopClip}); }

std::uint32_t Ops::StartRecording() { return Add({.kind = OpKind::kMacro}); }

Recording Ops::StopRecording(std::uint32_t start) {
  // The macro's end lets a reader skip the body where it was recorded. Started at index 5 with
  // three operations inside, `end` becomes 9 and the recording is {6, 9}, without the macro
  // itself.
  ops_[start].end = Size();
  return {start + 1, Size()};
}

void Ops::Call(Recording recording) {
  Add({.kind = OpKind::kCall, .begin = recording.begin, .end = recording.end});
}

void Ops::Defer(Recording recording) {
  Add({.kind = OpKind::kDefer, .begin = recording.begin, .end = recording.end});
}

}  // namespace qb::toolkit
