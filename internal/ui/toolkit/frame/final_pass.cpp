/*
 * Replays a recorded operation list as ImGui draw calls and collects what the frame needs
 * afterwards: input and cursor areas, the text input request and the next redraw. One walk covers
 * the whole list, turning relative rectangles into window pixels under the current offset and
 * clip; recordings called in place are walked recursively. Deferred ones are queued and walked
 * once that is finished, so their input areas, like their drawing, come last. The optional record
 * is filled alongside and does not affect the drawing.
 */
#include "internal/ui/toolkit/frame/final_pass.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "internal/ui/toolkit/frame/icon_mesh.h"
#include "internal/ui/toolkit/frame/ring_mesh.h"

namespace qb::toolkit {
namespace {

ImU32 Col(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }
ImVec2 Vec(Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

// The radius is that of the innermost clip alone, and only images honour it; everything else is
// cut to the rectangle.
struct Clip {
  Rect rect{};
  float radius = 0;
};

class Pass {
 public:
  Pass(const Ops& ops, Rect window, ImDrawList* list, DrawRecord* record)
      : ops_(ops), window_(window), list_(list), record_(record) {}

  PassResult Run() {
    Walk(0, ops_.Size(), {}, {window_, 0}, true);
    // Deferred recordings start from the window's clip at the offset they
    // were deferred under; they may defer further ones.
    deferring_ = true;
    // Indexed and copied because Walk may append to deferred_ and move its elements. A recording
    // deferred from a deferred one lands at the end and so is drawn above it.
    for (std::size_t i = 0; i < deferred_.size(); ++i) {
      Deferred d = deferred_[i];
      Walk(d.begin, d.end, d.offset, {window_, 0}, true);
    }
    if (wholeRedraw_) result_.redrawArea.reset();
    return std::move(result_);
  }

 private:
  struct Deferred {
    std::uint32_t begin;
    std::uint32_t end;
    Point offset{};
  };

  // A recording called in place keeps the caller's clip on the draw list;
  // a walk from the top or of a deferred recording starts its own.
  void Walk(std::uint32_t begin, std::uint32_t end, Point offset, Clip clip, bool ownClip) {
    // The stacks are shared by nested walks; each walk pops only its own.
    const std::size_t offsetBase = offsets_.size();
    const std::size_t clipBase = clips_.size();
    if (ownClip) list_->PushClipRect(Vec({clip.rect.x0, clip.rect.y0}), Vec({clip.rect.x1, clip.rect.y1}), false);
    for (std::uint32_t i = begin; i < end; ++i) {
      // Fields are reused by kind: flag means an exact font for texts, a closed line for strokes
      // and focusable for input areas; id holds a texture, a role, an input kind or a deadline;
      // begin and end index operations, text or points.
      const Op& op = ops_.All()[i];
      Rect r = op.rect.Offset(offset);
      switch (op.kind) {
        // A recording draws nothing where it stands, only when called or deferred. With its end at
        // 8, i becomes 7 and the loop's increment continues at 8.
        case OpKind::kMacro: i = op.end - 1; break;
        case OpKind::kCall: Walk(op.begin, op.end, offset, clip, false); break;
        case OpKind::kDefer: deferred_.push_back({op.begin, op.end, offset}); break;
        case OpKind::kPushOffset:
          offsets_.push_back(offset);
          offset = offset + op.offset;
          break;
        case OpKind::kPopOffset:
          // A pop without a push in this walk is ignored, so a recording cannot undo its caller's
          // offset.
          if (offsets_.size() > offsetBase) {
            offset = offsets_.back();
            offsets_.pop_back();
          }
          break;
        case OpKind::kPushClip:
          clips_.push_back(clip);
          // Intersected here because the draw list is told not to do it itself; a nested clip can
          // only shrink the visible part.
          clip = {clip.rect.Intersect(r), op.radius};
          list_->PushClipRect(Vec({clip.rect.x0, clip.rect.y0}), Vec({clip.rect.x1, clip.rect.y1}), false);
          break;
        case OpKind::kPopClip:
          if (clips_.size() > clipBase) {
            clip = clips_.back();
            clips_.pop_back();
            list_->PopClipRect();
          }
          break;
        case OpKind::kFill:
          list_->AddRectFilled(Vec({r.x0, r.y0}), Vec({r.x1, r.y1}), Col(op.color));
          Note(DrawnItem::Kind::kFill, op, r, clip);
          break;
        case OpKind::kRoundedFill:
          list_->AddRectFilled(Vec({r.x0, r.y0}), Vec({r.x1, r.y1}), Col(op.color), op.radius);
          Note(DrawnItem::Kind::kRoundedFill, op, r, clip);
          break;
        case OpKind::kRing:
          AddRingBand(list_, r, op.radius, op.width, Col(op.color));
          Note(DrawnItem::Kind::kRing, op, r, clip);
          break;
        case OpKind::kStroke: Stroke(op, offset, clip); break;
        case OpKind::kText: {
          std::string_view text = ops_.Text(op.begin, op.end);
          list_->AddText(static_cast<const ImFont*>(op.ptr), static_cast<float>(op.font.px), Vec({r.x0, r.y0}),
                         Col(op.color), text.data(), text.data() + text.size());
          if (DrawnItem* item = Note(DrawnItem::Kind::kText, op, r, clip)) {
            item->text = text;
            item->font = op.font;
            item->exactFont = op.flag;
          }
          break;
        }
        case OpKind::kIcon:
          AddVectorIcon(list_, *static_cast<const VectorIcon*>(op.ptr), r, Col(op.color));
          if (DrawnItem* item = Note(DrawnItem::Kind::kIcon, op, r, clip)) item->icon = op.ptr;
          break;
        case OpKind::kImage: Image(op, r, clip); break;
        case OpKind::kInputArea: {
          // Cut to the clip, so the area covers only what can show.
          Rect hit = r.Intersect(clip.rect);
          result_.areas.push_back({hit, op.ptr, op.flag, op.modal, op.wheel, static_cast<Role>(op.id) == Role::kTextField});
          if (record_) {
            record_->areas.push_back({hit, op.ptr, op.flag, static_cast<Role>(op.id),
                                      std::string(ops_.Text(op.begin, op.end)), deferring_, op.modal, op.wheel});
          }
          break;
        }
        case OpKind::kCursorArea:
          result_.cursorAreas.push_back(r.Intersect(clip.rect));
          if (record_) record_->cursorAreas.push_back(r.Intersect(clip.rect));
          break;
        case OpKind::kTextInput:
          result_.textInput = TextInputRequest{r.Intersect(clip.rect), static_cast<InputKind>(op.id)};
          if (record_) record_->textInput = result_.textInput;
          break;
        case OpKind::kRedraw: {
          // InvalidateAt stored the steady clock's tick count in id. The earliest time wins, while
          // the area is the union over all redraws: asks for t+16 and t+500 give t+16 with both
          // areas.
          clock::SteadyTime at{clock::Duration(static_cast<clock::Duration::rep>(op.id))};
          if (!result_.redrawAt || at < *result_.redrawAt) result_.redrawAt = at;
          if (op.rect.Empty()) {
            wholeRedraw_ = true;
          } else {
            const Rect area = r.Intersect(window_);
            result_.redrawArea = result_.redrawArea ? result_.redrawArea->Union(area) : area;
          }
          if (record_) record_->redraws.push_back(at);
          break;
        }
      }
    }
    // Closes clips the recording left open; otherwise the draw list's clip stack would stay
    // unbalanced for whatever is drawn next.
    for (; clips_.size() > clipBase; clips_.pop_back()) list_->PopClipRect();
    offsets_.resize(offsetBase);
    if (ownClip) list_->PopClipRect();
  }

  // The pointer is good only until the next item is added, as the vector may move its elements. It
  // is null without a record, so callers check it before filling in more.
  DrawnItem* Note(DrawnItem::Kind kind, const Op& op, Rect r, const Clip& clip) {
    if (!record_) return nullptr;
    record_->items.push_back({.kind = kind, .rect = r, .clip = clip.rect, .color = op.color, .radius = op.radius,
                              .width = op.width, .deferred = deferring_});
    return &record_->items.back();
  }

  void Stroke(const Op& op, Point offset, const Clip& clip) {
    std::span<const PointF> pts = ops_.Points(op.begin, op.end);
    points_.clear();
    // Starts inverted so that the first point sets all four sides. Points (1.2, 3) and (4.5, 7) at
    // no offset give 1, 3, 5, 7; the line's width is not counted.
    Rect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const PointF& p : pts) {
      ImVec2 v{p.x + static_cast<float>(offset.x), p.y + static_cast<float>(offset.y)};
      points_.push_back(v);
      bounds = {std::min(bounds.x0, static_cast<int>(std::floor(v.x))), std::min(bounds.y0, static_cast<int>(std::floor(v.y))),
                std::max(bounds.x1, static_cast<int>(std::ceil(v.x))), std::max(bounds.y1, static_cast<int>(std::ceil(v.y)))};
    }
    list_->AddPolyline(points_.data(), static_cast<int>(points_.size()), Col(op.color),
                       op.flag ? ImDrawFlags_Closed : ImDrawFlags_None, op.width);
    Note(DrawnItem::Kind::kStroke, op, bounds, clip);
  }

  void Image(const Op& op, Rect r, const Clip& clip) {
    auto tex = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(op.id));
    if (clip.radius > 0) {
      // Rounded cut: draw only the part inside the clip, with its corners rounded.
      Rect in = r.Intersect(clip.rect);
      // The width and height checks keep u and v from dividing by zero.
      if (!in.Empty() && r.Width() > 0 && r.Height() > 0) {
        // Maps a cut edge back to the texture: an image from x 0 to 100 with u from 0 to 1, cut at
        // 25, starts at u = 0.25.
        auto u = [&](int x) { return op.uv[0] + (op.uv[2] - op.uv[0]) * (x - r.x0) / static_cast<float>(r.Width()); };
        auto v = [&](int y) { return op.uv[1] + (op.uv[3] - op.uv[1]) * (y - r.y0) / static_cast<float>(r.Height()); };
        list_->AddImageRounded(tex, Vec({in.x0, in.y0}), Vec({in.x1, in.y1}), {u(in.x0), v(in.y0)},
                               {u(in.x1), v(in.y1)}, IM_COL32_WHITE, clip.radius);
      }
    } else {
      list_->AddImage(tex, Vec({r.x0, r.y0}), Vec({r.x1, r.y1}), {op.uv[0], op.uv[1]}, {op.uv[2], op.uv[3]});
    }
    // Recorded with its full rectangle, even when the clip leaves nothing to draw.
    if (DrawnItem* item = Note(DrawnItem::Kind::kImage, op, r, clip)) item->texture = op.id;
  }

  const Ops& ops_;
  Rect window_{};
  ImDrawList* list_;
  DrawRecord* record_;
  PassResult result_;
  std::vector<Deferred> deferred_;
  std::vector<ImVec2> points_;
  std::vector<Point> offsets_;
  std::vector<Clip> clips_;
  bool deferring_ = false;
  bool wholeRedraw_ = false;  // a redraw named no area
};

}  // namespace

// Fonts and icons are read through the pointers in the operations, so they must live until this
// returns. The record is appended to, not cleared; the caller empties it first, as FrameCore::Draw
// does.
PassResult FinalPass(const Ops& ops, Rect window, ImDrawList* list, DrawRecord* record) {
  return Pass(ops, window, list, record).Run();
}

}  // namespace qb::toolkit
