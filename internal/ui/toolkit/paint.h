#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "internal/ui/toolkit/context.h"

namespace qb::toolkit {

class VectorIcon;
struct Texture;

// The kinds of control an input area stands for, for accessibility.
enum class Role : std::uint8_t { kNone, kButton, kLink, kCheckbox, kSwitch, kTextField, kList, kRadio };

// Drawing operations, in pixels relative to the current offset.
void Fill(Context& ctx, Rect rect, Color color);
void FillRounded(Context& ctx, Rect rect, float radiusPx, Color color);
// The band between the rounded rectangle `rect` (radius `radiusPx`) and the
// one inset by `widthPx` on every side.
void Ring(Context& ctx, Rect rect, float radiusPx, float widthPx, Color color);
// Straight segments through `points`; closed joins the last to the first.
void StrokePath(Context& ctx, std::span<const PointF> points, float widthPx, Color color, bool closed = false);
// A vector icon scaled into `rect`; an absent (null) icon draws nothing.
void DrawIcon(Context& ctx, const VectorIcon* icon, Rect rect, Color color);
// The part `uv` (0..1 of the texture) of an image, scaled into `rect`.
void DrawImage(Context& ctx, const Texture& texture, Rect rect, const float (&uv)[4]);

// Everything drawn until PopClip is cut to `rect`; a radius rounds the cut
// of images (other shapes are cut at the rectangle).
void PushClip(Context& ctx, Rect rect, float radiusPx = 0);
void PopClip(Context& ctx);

// Returns the index of the area's operation, so its rectangle can be set
// once the content is measured.
std::uint32_t AddInputArea(Context& ctx, Tag owner, Rect rect, bool focusable = false,
                           Role role = Role::kNone, std::string_view description = {});
std::uint32_t AddCursorArea(Context& ctx, Rect rect);
// The focused editor asks for the platform's text input over `rect`.
void RequestTextInput(Context& ctx, Rect rect, InputKind kind);
// An area that holds the frame like a dialog: it takes every press over it,
// the keyboard focus stays among the areas drawn after it, and Escape goes to
// its owner (as a key event) instead of to the focus.
void AddModalArea(Context& ctx, Tag owner, Rect rect);
// An area that takes only the wheel (a scrolling list's): presses and the
// hover pass through it to the areas beneath.
std::uint32_t AddScrollArea(Context& ctx, Tag owner, Rect rect);

}  // namespace qb::toolkit
