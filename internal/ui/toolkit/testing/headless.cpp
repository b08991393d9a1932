#include "internal/ui/toolkit/testing/headless.h"

#include <imgui.h>

#include "internal/ui/toolkit/font_registry.h"

namespace qb::toolkit::testing {

std::unique_ptr<Headless> Headless::New(Options options) {
  return std::unique_ptr<Headless>(new Headless(options, std::make_unique<FontRegistry>(EmbeddedFaces(), options.fontBaking)));
}

Headless::Headless(Options options, std::unique_ptr<FontRegistry> fonts)
    : options_(options), fonts_(std::move(fonts)) {
  core_ = std::make_unique<FrameCore>(*fonts_, [this] { RequestRedraw(); });
  theme_.fonts = fonts_.get();
  // As the window's renderer does: draw lists past 65,535 vertices split
  // into commands with a vertex offset instead of aborting.
  core_->MakeCurrent();
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

Headless::~Headless() = default;

void Headless::SetSize(Point dp) {
  options_.sizeDp = dp;
  core_->Scheduler().Invalidate();
}

void Headless::SetDensity(float density) {
  options_.density = density;
  core_->Scheduler().Invalidate();
}

Point Headless::SizePx() const {
  Metric m{options_.density, options_.density};
  return {m.Dp(static_cast<float>(options_.sizeDp.x)), m.Dp(static_cast<float>(options_.sizeDp.y))};
}

void Headless::Move(Point px) {
  if (core_->MovePointer(px)) core_->Scheduler().Invalidate();
}
void Headless::Press(Point px) {
  core_->Input().QueuePress(px);
  core_->Scheduler().Invalidate();
}
void Headless::Release(Point px) {
  core_->Input().QueueRelease(px);
  core_->Scheduler().Invalidate();
}
void Headless::Click(Point px) {
  Press(px);
  Release(px);
}
void Headless::Key(toolkit::Key key, std::uint8_t modifiers, char32_t character) {
  core_->Input().QueueKey({key, character, modifiers, true});
  core_->Input().QueueKey({key, character, modifiers, false});
  core_->Scheduler().Invalidate();
}
void Headless::Text(std::string text) {
  core_->Input().QueueText(std::move(text));
  core_->Scheduler().Invalidate();
}

std::optional<clock::SteadyTime> Headless::NextFrame() const {
  if (redraw_.load()) return clock::SteadyTime::min();
  return core_->NextFrame();
}

Result<const DrawRecord*> Headless::Frame(FrameLayout layout) {
  redraw_.store(false);
  auto rebuilt = core_->Prepare();
  if (!rebuilt) return Fail(rebuilt.error());
  if (*rebuilt) {
    // No renderer: the atlas only needs pixels and a texture id.
    ImFontAtlas* atlas = fonts_->Atlas();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsAlpha8(&pixels, &w, &h);
    atlas->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
  }
  Metric metric{options_.density, options_.density};
  core_->Draw({SizePx(), metric, steady_.SteadyNow(), wall_.Now()}, layout, options_.record ? &record_ : nullptr);
  ++frames_;
  return &record_;
}

Result<bool> Headless::Pump(FrameLayout layout) {
  if (!redraw_.load() && !core_->Due(steady_.SteadyNow())) return false;
  auto drawn = Frame(layout);
  if (!drawn) return Fail(drawn.error());
  return true;
}

}  // namespace qb::toolkit::testing
