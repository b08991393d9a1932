#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/fake_clock.h"
#include "internal/ui/toolkit/frame/draw_record.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/frame/frame.h"
#include "internal/ui/toolkit/theme.h"
#include "internal/ui/toolkit/window/window_host.h"

// Drives frames without a window, for the tests of every screen: ImGui runs
// without a renderer, time comes from fake clocks the test moves, input and
// configuration events are injected, the window operations asked of it are
// recorded, and each frame leaves a draw record to read back.
namespace qb::toolkit::testing {

// A window operation of the host port.
enum class WindowOp : std::uint8_t { kShow, kRaise, kFlash, kClose };

class Headless final : public WindowHost {
 public:
  struct Options {
    Point sizeDp{800, 600};
    float density = 1;  // px per dp and per sp
    bool record = true;  // false: frames leave no record, as in the window
    FontBaking fontBaking = FontBaking::kBetweenFrames;
    // Frame times, as the window's option of that name; the driver's own
    // fake clocks, which the test moves, when null. A composition that keeps
    // a clock of its own names it here, so that its screens and their frames
    // share one time.
    const clock::Clock* clock = nullptr;
  };

  // Bakes the kit's embedded faces into its own registry; an atlas another
  // driver of the process baked with the same fonts and characters is
  // taken as it is.
  static std::unique_ptr<Headless> New(Options options);
  ~Headless() override;

  // The driver's fake clocks; the frames' times unless Options::clock
  // names another.
  clock::FakeClock& Steady() { return steady_; }
  clock::FakeClock& Wall() { return wall_; }
  Theme& theme() { return theme_; }
  FontRegistry& Fonts() { return *fonts_; }
  FrameQueue& Queue() override { return core_->Queue(); }
  // Where images become textures and released ones are freed at frame
  // start: a store of the driver's own that hands out ids, unless a test
  // sets its own (null goes back to the driver's).
  TextureStore& Textures() override { return *textures_; }
  void SetTextures(TextureStore* textures);

  // A resize: the next frames have this size, and the configuration event
  // reports it, as the window's do.
  void SetSize(Point dp);
  void SetDensity(float density);
  Point SizePx() const;

  // Configuration events, as the window sends them when the desktop
  // maximises, minimises or restores it, or gives or takes its focus. Each
  // reaches the listener at once and asks for a frame.
  void SetMode(WindowMode mode);
  void SetFocused(bool focused);
  const WindowConfig& Config() const { return config_; }
  void OnConfig(std::function<void(const WindowConfig&)> listener) override { onConfig_ = std::move(listener); }

  // Any thread: recorded at the next frame start, as the window makes them.
  void Show() override;
  void Raise() override;
  void Flash() override;
  void Close() override;
  // The operations made so far, in the order they were asked for.
  const std::vector<WindowOp>& Operations() const { return operations_; }

  // Pointer input in window pixels, and keys (the platform's Back is
  // Key::kBack); each asks for a frame, a move only when it changes what is
  // hovered.
  void Move(Point px);
  void Press(Point px);
  void Release(Point px);
  void Click(Point px);
  // A wheel turned with the pointer at `px`.
  void Wheel(Point px, WheelMove move);
  void Key(toolkit::Key key, std::uint8_t modifiers = 0, char32_t character = 0);
  void Text(std::string text);

  // The clipboard of the driver's editors.
  void SetClipboard(const std::string& text) { core_->SetClipboardText(text); }
  std::string Clipboard() { return core_->ClipboardText(); }

  // Safe from any thread: asks for a frame, as the window's redraw does.
  void RequestRedraw() override {
    ++redrawRequests_;
    redraw_.store(true);
  }
  // Redraws asked for so far, by the driver's queue and fonts as well.
  int RedrawRequests() const { return redrawRequests_.load(); }

  // Draws one frame now.
  [[nodiscard]] Result<const DrawRecord*> Frame(FrameLayout layout);
  // Draws a frame only when one is due at the steady clock's time; true
  // when it drew.
  [[nodiscard]] Result<bool> Pump(FrameLayout layout);
  // Frames drawn so far.
  std::uint64_t Frames() const override { return frames_; }
  const DrawRecord& Record() const { return record_; }
  // When the next frame is due; none while at rest.
  std::optional<clock::SteadyTime> NextFrame() const;

 private:
  Headless(Options options, std::unique_ptr<FontRegistry> fonts);
  void Configure(WindowConfig config);
  void QueueOperation(WindowOp op);
  clock::SteadyTime FrameSteadyNow() const;
  clock::SystemTime FrameWallNow() const;

  Options options_;
  clock::FakeClock steady_;
  clock::FakeClock wall_;
  std::unique_ptr<FontRegistry> fonts_;
  std::unique_ptr<FrameCore> core_;
  Theme theme_;
  DrawRecord record_;
  std::unique_ptr<TextureStore> ownTextures_;
  TextureStore* textures_ = nullptr;
  WindowConfig config_;
  std::function<void(const WindowConfig&)> onConfig_;
  std::vector<WindowOp> operations_;  // UI thread
  std::atomic<bool> redraw_{false};
  std::atomic<int> redrawRequests_{0};
  std::uint64_t frames_ = 0;
};

}  // namespace qb::toolkit::testing
