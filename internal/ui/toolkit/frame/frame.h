#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/frame/frame_queue.h"
#include "internal/ui/toolkit/input.h"
#include "internal/ui/toolkit/frame/redraw_scheduler.h"

struct ImGuiContext;

namespace qb::toolkit {

class FontRegistry;
class TextureStore;

// The root layout of a frame: it fills the window.
using FrameLayout = FunctionRef<void(Context&)>;

struct FrameInput {
  Point sizePx{};
  Metric metric{};
  clock::SteadyTime now{};
  clock::SystemTime wall{};
};

// What the window and the headless driver share: one ImGui context over the
// registry's atlas, the input router, the redraw schedule, the UI queue, and
// the frame itself (queued work, fonts, routing, layout, final pass).
class FrameCore {
 public:
  // `fonts` must outlive the core; `wake` is called from any thread when
  // work is queued for the UI thread.
  FrameCore(FontRegistry& fonts, std::function<void()> wake);
  ~FrameCore();
  FrameCore(const FrameCore&) = delete;
  FrameCore& operator=(const FrameCore&) = delete;

  Router& Input() { return router_; }
  RedrawScheduler& Scheduler() { return scheduler_; }

  // When the next frame is due; none while at rest. Frames that only
  // loaders ask for (each named the small area it changes) come at most
  // every kAnimationInterval after the last frame, which holds a window
  // with a loader alone to a small share of a core under software OpenGL;
  // input, changes and other animations draw when they ask.
  std::optional<clock::SteadyTime> NextFrame() const;
  bool Due(clock::SteadyTime now) const;
  static constexpr clock::Duration kAnimationInterval = std::chrono::milliseconds(60);
  FrameQueue& Queue() { return queue_; }
  FontRegistry& Fonts() { return fonts_; }
  void SetTextures(TextureStore* textures) { textures_ = textures; }

  // Makes this core's ImGui context current.
  void MakeCurrent();

  // The clipboard the editors copy to and paste from: the window's system
  // clipboard, or one of the core's own without a window.
  void SetClipboardText(const std::string& text);
  std::string ClipboardText();

  // Before a frame: runs queued work, frees released textures and puts a
  // newly baked font atlas in place (or starts baking one) when a frame
  // asked for it; true when the atlas changed (the renderer must upload it
  // again).
  [[nodiscard]] Result<bool> Prepare();

  // For frames that no renderer draws: gives a newly baked atlas the pixels
  // and texture id that ImGui asks of every atlas.
  void UseAtlasWithoutRenderer();

  // Lays the frame out and turns it into ImGui's draw data (ImGui::GetDrawData
  // while this core is current). `record`, when given, gets what was drawn.
  void Draw(const FrameInput& input, FrameLayout layout, DrawRecord* record);

  // The area the last frame changed, in window pixels: set when the frame
  // came only from a deadline whose frame named what would change by then;
  // none when anything may have changed.
  std::optional<Rect> Damage() const { return damage_; }

  // Whether the pointer lies over a hand-cursor area of the last frame.
  bool HandCursor() const;
  // What the last frame's focused editor asks of the platform's text input;
  // none while no editor has the focus.
  const std::optional<TextInputRequest>& TextInput() const { return textInput_; }

  // Queues a pointer move; true when a frame must show it (hover or the
  // cursor's shape changes). A move that changes nothing draws no frame.
  bool MovePointer(Point position);

 private:
  bool InCursorArea(Point p) const;

  FontRegistry& fonts_;
  std::function<void()> wake_;
  Router router_;
  RedrawScheduler scheduler_;
  FrameQueue queue_;
  TextureStore* textures_ = nullptr;
  Ops ops_;
  std::vector<Rect> cursorAreas_;
  std::optional<Rect> nextArea_;  // what the last frame said the next changes
  clock::SteadyTime lastFrame_{};
  std::optional<Rect> damage_;
  std::optional<TextInputRequest> textInput_;
  ImGuiContext* imgui_ = nullptr;
};

}  // namespace qb::toolkit
