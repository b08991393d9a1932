/*
 * Turns drawing calls and input areas into operations appended to the context's list; nothing is
 * painted here. Order matters, since clips apply to what is added between push and pop. Designated
 * initializers must follow the order of Op's fields, and those left out keep their defaults.
 */
#include "internal/ui/toolkit/paint.h"

#include "internal/ui/toolkit/texture.h"

namespace qb::toolkit {

void Fill(Context& ctx, Rect rect, Color color) {
  ctx.ops->Add({.kind = OpKind::kFill, .rect = rect, .color = color});
}

void FillRounded(Context& ctx, Rect rect, float radiusPx, Color color) {
  ctx.ops->Add({.kind = OpKind::kRoundedFill, .rect = rect, .color = color, .radius = radiusPx});
}

void Ring(Context& ctx, Rect rect, float radiusPx, float widthPx, Color color) {
  ctx.ops->Add({.kind = OpKind::kRing, .rect = rect, .color = color, .radius = radiusPx, .width = widthPx});
}

void StrokePath(Context& ctx, std::span<const PointF> points, float widthPx, Color color, bool closed) {
  // Fewer than two points make no segment, so neither points nor an operation are stored.
  if (points.size() < 2) return;
  auto [begin, end] = ctx.ops->AddPoints(points);
  ctx.ops->Add({.kind = OpKind::kStroke, .flag = closed, .color = color, .width = widthPx, .begin = begin, .end = end});
}

void DrawIcon(Context& ctx, const VectorIcon* icon, Rect rect, Color color) {
  if (icon == nullptr) return;
  ctx.ops->Add({.kind = OpKind::kIcon, .rect = rect, .color = color, .ptr = icon});
}

void DrawImage(Context& ctx, const Texture& texture, Rect rect, const float (&uv)[4]) {
  // A texture that tests false adds nothing, so the image's place stays empty.
  if (!texture) return;
  Op op{.kind = OpKind::kImage, .rect = rect, .color = {255, 255, 255, 255}};
  op.id = texture.id;
  for (int i = 0; i < 4; ++i) op.uv[i] = uv[i];
  ctx.ops->Add(op);
}

void PushClip(Context& ctx, Rect rect, float radiusPx) { ctx.ops->PushClip(rect, radiusPx); }
void PopClip(Context& ctx) { ctx.ops->PopClip(); }

std::uint32_t AddInputArea(Context& ctx, Tag owner, Rect rect, bool focusable, Role role,
                           std::string_view description) {
  // The description is copied into the list's text, so the caller's string need not outlive this
  // call.
  auto [begin, end] = ctx.ops->AddText(description);
  Op op{.kind = OpKind::kInputArea, .flag = focusable, .rect = rect, .begin = begin, .end = end, .ptr = owner};
  // For input areas `id` carries the role.
  op.id = static_cast<std::uint64_t>(role);
  return ctx.ops->Add(op);
}

void RequestTextInput(Context& ctx, Rect rect, InputKind kind) {
  Op op{.kind = OpKind::kTextInput, .rect = rect};
  op.id = static_cast<std::uint64_t>(kind);
  ctx.ops->Add(op);
}

void AddModalArea(Context& ctx, Tag owner, Rect rect) {
  // `id` stays 0, which is Role::kNone, and the text range stays empty.
  ctx.ops->Add({.kind = OpKind::kInputArea, .modal = true, .rect = rect, .ptr = owner});
}

std::uint32_t AddScrollArea(Context& ctx, Tag owner, Rect rect) {
  // Only `wheel` is set, neither `flag` nor `modal`, so the area is not focusable.
  Op op{.kind = OpKind::kInputArea, .wheel = true, .rect = rect, .ptr = owner};
  op.id = static_cast<std::uint64_t>(Role::kList);
  return ctx.ops->Add(op);
}

std::uint32_t AddCursorArea(Context& ctx, Rect rect) {
  return ctx.ops->Add({.kind = OpKind::kCursorArea, .rect = rect});
}

}  // namespace qb::toolkit
