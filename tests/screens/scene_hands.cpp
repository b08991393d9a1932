/*
 * Drives a panel as a user would, by finding what the last frame drew and clicking or typing
 * there. The record of that frame is the only map, so a frame must have been drawn before the
 * first click, and each action ends with a new frame for the next one to read. Errors name the
 * text or caption that was not found.
 */
#include "tests/screens/scene_hands.h"

#include "internal/ui/shell/window/panel.h"
#include "internal/ui/shell/window/testing/support.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::screens {

namespace {

toolkit::Point middle(const toolkit::Rect& r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

// The count starts at zero and only matching items use it up, so nth 1 is the second match. The
// result points into the record, so use it before drawing again.
const toolkit::DrawnItem* textDrawn(const toolkit::DrawRecord& record, std::string_view text, int nth, bool overlay) {
  for (const toolkit::DrawnItem& item : record.items) {
    if (item.kind != toolkit::DrawnItem::Kind::kText || item.text != text || item.deferred != overlay) continue;
    if (nth-- == 0) return &item;
  }
  return nullptr;
}

}  // namespace

Status SceneHands::Frame() {
  auto drawn = ui_.Frame([&](toolkit::Context& ctx) { panel_.Layout(ctx, ui_.theme()); });
  if (!drawn) return Fail(drawn.error());
  // Tasks run after the drawing, so what they change shows only in the next frame.
  tasks_.RunAll();
  return Ok();
}

Status SceneHands::Click(std::string_view text, int nth, bool overlay) {
  const toolkit::DrawnItem* item = textDrawn(ui_.Record(), text, nth, overlay);
  if (item == nullptr) return Fail("scene: no text " + std::string(text));
  ui_.Click(middle(item->rect));
  // The first frame takes the click and runs its work; the second draws the outcome.
  if (auto took = Frame(); !took) return took;
  return Frame();
}

Status SceneHands::Choose(std::string_view current, std::string_view item) {
  if (current == item) return Ok();
  if (auto opened = Click(current); !opened) return opened;
  // Looks only among the deferred items, as the open list lies above the frame and the same words
  // may stand below it.
  return Click(item, 0, true);
}

Status SceneHands::Type(std::string_view caption, const std::string& text) {
  const toolkit::DrawnItem* label = textDrawn(ui_.Record(), caption, 0, false);
  if (label == nullptr) label = textDrawn(ui_.Record(), std::string(caption) + " *", 0, false);
  if (label == nullptr) return Fail("scene: no field " + std::string(caption));
  // Copied, because the frames below replace the record that the label points into.
  const toolkit::Rect at = label->rect;
  for (const toolkit::RecordedArea& area : ui_.Record().areas) {
    // Takes the first field in drawing order that starts at or below the caption's bottom and does
    // not end left of it. For a caption at x 20 to 120 and y 100 to 116, a field qualifies from y0
    // 116 on if its x1 is at least 20. Each path after this line returns, so the loop never goes
    // on over a replaced record.
    if (area.role != toolkit::Role::kTextField || area.rect.y0 < at.y1 || area.rect.x1 < at.x0) continue;
    ui_.Click(middle(area.rect));
    if (auto focused = Frame(); !focused) return focused;
    ui_.Text(text);
    if (auto typed = Frame(); !typed) return typed;
    ui_.Key(toolkit::Key::kEscape);
    return Frame();
  }
  return Fail("scene: no box under " + std::string(caption));
}

}  // namespace qb::screens
