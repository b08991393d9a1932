#include "internal/ui/toolkit/frame/frame.h"

#include <imgui.h>

#include <algorithm>

#include "internal/ui/toolkit/frame/final_pass.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/texture.h"

namespace qb::toolkit {

FrameCore::FrameCore(FontRegistry& fonts, std::function<void()> wake)
    : fonts_(fonts), wake_(wake), queue_(std::move(wake)) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  imgui_ = ImGui::CreateContext(fonts_.Atlas());
  ImGui::SetCurrentContext(imgui_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The toolkit routes input and sets the cursor itself.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  if (previous != nullptr) ImGui::SetCurrentContext(previous);
}

FrameCore::~FrameCore() {
  // A bake in the background wakes this core when it is done.
  fonts_.AwaitBake();
  ImGui::DestroyContext(imgui_);
}

void FrameCore::MakeCurrent() { ImGui::SetCurrentContext(imgui_); }

std::optional<clock::SteadyTime> FrameCore::NextFrame() const {
  std::optional<clock::SteadyTime> next = scheduler_.Next();
  if (!next || scheduler_.Invalidated() || !nextArea_) return next;
  return std::max(*next, lastFrame_ + kAnimationInterval);
}

bool FrameCore::Due(clock::SteadyTime now) const {
  std::optional<clock::SteadyTime> next = NextFrame();
  return next && *next <= now;
}

void FrameCore::SetClipboardText(const std::string& text) {
  MakeCurrent();
  ImGui::SetClipboardText(text.c_str());
}

std::string FrameCore::ClipboardText() {
  MakeCurrent();
  const char* text = ImGui::GetClipboardText();
  return text != nullptr ? text : "";
}

Result<bool> FrameCore::Prepare() {
  MakeCurrent();
  queue_.RunPending();
  if (textures_ != nullptr) textures_->FreeReleased();
  auto rebuilt = fonts_.Rebuild(wake_);
  // The atlas may also have been replaced for another core.
  ImGui::GetIO().Fonts = fonts_.Atlas();
  return rebuilt;
}

void FrameCore::UseAtlasWithoutRenderer() {
  ImFontAtlas* atlas = fonts_.Atlas();
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
  atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
}

void FrameCore::Draw(const FrameInput& input, FrameLayout layout, DrawRecord* record) {
  MakeCurrent();
  // Input, queued work and baked fonts invalidate; a frame only of a
  // deadline changes what the frame before said it would.
  damage_ = scheduler_.Invalidated() ? std::nullopt : nextArea_;
  lastFrame_ = input.now;
  scheduler_.FrameStarted();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {static_cast<float>(std::max(input.sizePx.x, 1)), static_cast<float>(std::max(input.sizePx.y, 1))};
  io.DisplayFramebufferScale = {1, 1};
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  router_.BeginFrame();

  ops_.Reset();
  Context ctx{.constraints = Constraints::Exact(input.sizePx),
              .metric = input.metric,
              .now = input.now,
              .wall = input.wall,
              .source = Source(&router_),
              .ops = &ops_};
  layout(ctx);

  if (record) record->Clear();
  PassResult pass = FinalPass(ops_, Rect::FromSize({}, input.sizePx), ImGui::GetBackgroundDrawList(), record);
  router_.EndFrame(std::move(pass.areas));
  cursorAreas_ = std::move(pass.cursorAreas);
  textInput_ = pass.textInput;
  if (pass.redrawAt) scheduler_.InvalidateAt(*pass.redrawAt);
  nextArea_ = pass.redrawArea;
  // A font or character was missing: the next frame bakes it, or, while it
  // bakes in the background, the bake asks for the frame that shows it.
  if (fonts_.Pending() && !fonts_.Baking()) scheduler_.Invalidate();
  ImGui::Render();
}

bool FrameCore::HandCursor() const { return InCursorArea(router_.PointerPosition()); }

bool FrameCore::InCursorArea(Point p) const {
  return std::any_of(cursorAreas_.begin(), cursorAreas_.end(), [&](const Rect& r) { return r.Contains(p); });
}

bool FrameCore::MovePointer(Point position) {
  const bool changes =
      router_.MoveChangesHover(position) || InCursorArea(position) != InCursorArea(router_.LatestPointer());
  router_.QueuePointerMove(position);
  return changes;
}

}  // namespace qb::toolkit
