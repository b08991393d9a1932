/*
 * Runs ImGui frames on a FrameCore with no window behind it. Injected events and redraw requests
 * draw nothing themselves: they queue input, change the configuration or set a flag, and the next
 * Frame or Pump picks them up. Pump decides whether a frame is wanted, and Frame prepares the
 * fonts, draws and counts. Window operations take the same path, through the core's queue into a
 * list.
 */
#include "internal/ui/toolkit/testing/headless.h"

#include <imgui.h>

#include "internal/modules/print/render/image.h"
#include "internal/ui/toolkit/text/font_bake_cache.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/texture.h"

namespace qb::toolkit::testing {
namespace {

// Textures as ids alone: frames without a renderer draw nothing of them.
class IdTextures final : public TextureStore {
 public:
  Result<Texture> Create(const print::Image& image) override {
    // Ids start at 1, so no texture gets 0.
    return Texture{++last_, image.Width(), image.Height()};
  }

 protected:
  void Destroy(std::uint64_t) override {}

 private:
  std::uint64_t last_ = 0;
};

// The drivers of a process, one for each scene, bake the same atlases over
// and over; they share them.
FontBakeCache& ProcessBakes() {
  // Lives until the process exits, so the pointer each registry receives outlasts the driver that
  // filled the cache.
  static FontBakeCache bakes;
  return bakes;
}

}  // namespace

std::unique_ptr<Headless> Headless::New(Options options) {
  // The constructor is private, out of std::make_unique's reach.
  return std::unique_ptr<Headless>(
      new Headless(options, std::make_unique<FontRegistry>(EmbeddedFaces(), options.fontBaking, &ProcessBakes())));
}

Headless::Headless(Options options, std::unique_ptr<FontRegistry> fonts)
    : options_(options), fonts_(std::move(fonts)), ownTextures_(std::make_unique<IdTextures>()) {
  // The core keeps working with the registry, and fonts_ is declared before core_, so the core is
  // destroyed first.
  core_ = std::make_unique<FrameCore>(*fonts_, [this] { RequestRedraw(); });
  // Needs both core_ and ownTextures_ in place: null selects the latter and hands it to the
  // former.
  SetTextures(nullptr);
  config_.sizePx = SizePx();
  theme_.fonts = fonts_.get();
  // As the window's renderer does: draw lists past 65,535 vertices split
  // into commands with a vertex offset instead of aborting.
  core_->MakeCurrent();
  // GetIO acts on the current ImGui context, so the core's must be made current first.
  ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
}

Headless::~Headless() = default;

// A store passed in stays the caller's; only a raw pointer is kept, so it must outlive its use
// here.
void Headless::SetTextures(TextureStore* textures) {
  textures_ = textures != nullptr ? textures : ownTextures_.get();
  core_->SetTextures(textures_);
}

void Headless::SetSize(Point dp) {
  // Set before SizePx() below, which computes from it.
  options_.sizeDp = dp;
  WindowConfig next = config_;
  next.sizePx = SizePx();
  Configure(next);
}

void Headless::SetMode(WindowMode mode) {
  WindowConfig next = config_;
  next.mode = mode;
  Configure(next);
}

void Headless::SetFocused(bool focused) {
  WindowConfig next = config_;
  next.focused = focused;
  Configure(next);
}

void Headless::Configure(WindowConfig config) {
  // Stored before the listener runs, so Config() called from inside it already gives the new
  // state. Nothing is compared with the old state: setting the same value again still reports and
  // asks for a frame.
  config_ = config;
  if (onConfig_) onConfig_(config_);
  core_->Scheduler().Invalidate();
}

void Headless::Show() { QueueOperation(WindowOp::kShow); }
void Headless::Raise() { QueueOperation(WindowOp::kRaise); }
void Headless::Flash() { QueueOperation(WindowOp::kFlash); }
void Headless::Close() { QueueOperation(WindowOp::kClose); }

// The driver's queue takes every task.
void Headless::QueueOperation(WindowOp op) {
  (void)core_->Queue().Submit([this, op] { operations_.push_back(op); });
}

void Headless::SetDensity(float density) {
  options_.density = density;
  core_->Scheduler().Invalidate();
}

Point Headless::SizePx() const {
  // 100 by 50 dp at density 2 makes 200 by 100 px.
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
  // Both are queued before any frame runs, press first.
  Press(px);
  Release(px);
}
void Headless::Wheel(Point px, WheelMove move) {
  core_->Input().QueueWheel(px, move);
  core_->Scheduler().Invalidate();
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
  // The earliest possible time, so a pending redraw counts as due whatever the clock says.
  if (redraw_.load()) return clock::SteadyTime::min();
  return core_->NextFrame();
}

clock::SteadyTime Headless::FrameSteadyNow() const {
  return options_.clock ? options_.clock->SteadyNow() : steady_.SteadyNow();
}
clock::SystemTime Headless::FrameWallNow() const {
  return options_.clock ? options_.clock->Now() : wall_.Now();
}

Result<const DrawRecord*> Headless::Frame(FrameLayout layout) {
  // Cleared before the work, not after: a request that arrives while this frame is prepared or
  // drawn sets it again and gets a frame of its own.
  redraw_.store(false);
  auto rebuilt = core_->Prepare();
  // Nothing is drawn or counted on this path.
  if (!rebuilt) return Fail(rebuilt.error());
  if (*rebuilt) core_->UseAtlasWithoutRenderer();
  Metric metric{options_.density, options_.density};
  core_->Draw({SizePx(), metric, FrameSteadyNow(), FrameWallNow()}, layout, options_.record ? &record_ : nullptr);
  ++frames_;
  // Points at the driver's one record, which later frames reuse; copy it to compare frames. With
  // recording off it is returned untouched.
  return &record_;
}

Result<bool> Headless::Pump(FrameLayout layout) {
  // RequestRedraw sets only the flag and the scheduler knows nothing of it, so both are asked.
  // False means at rest, not failure.
  if (!redraw_.load() && !core_->Due(FrameSteadyNow())) return false;
  auto drawn = Frame(layout);
  if (!drawn) return Fail(drawn.error());
  return true;
}

}  // namespace qb::toolkit::testing
