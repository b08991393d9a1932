#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "internal/base/error.h"
#include "internal/clock/fake_clock.h"
#include "internal/ui/toolkit/draw_record.h"
#include "internal/ui/toolkit/font_registry.h"
#include "internal/ui/toolkit/frame.h"
#include "internal/ui/toolkit/theme.h"

// Drives frames without a window, for the tests of every screen: ImGui runs
// without a renderer, time comes from fake clocks the test moves, input is
// injected, and each frame leaves a draw record to read back.
namespace qb::toolkit::testing {

class Headless {
 public:
  struct Options {
    Point sizeDp{800, 600};
    float density = 1;  // px per dp and per sp
    bool record = true;  // false: frames leave no record, as in the window
    FontBaking fontBaking = FontBaking::kBetweenFrames;
  };

  // Bakes the kit's embedded faces into its own registry.
  static std::unique_ptr<Headless> New(Options options);
  ~Headless();

  clock::FakeClock& Steady() { return steady_; }
  clock::FakeClock& Wall() { return wall_; }
  Theme& theme() { return theme_; }
  FontRegistry& Fonts() { return *fonts_; }
  FrameQueue& Queue() { return core_->Queue(); }
  // Where released textures are freed at frame start (none by default).
  void SetTextures(TextureStore* textures) { core_->SetTextures(textures); }

  void SetSize(Point dp);
  void SetDensity(float density);
  Point SizePx() const;

  // Pointer input in window pixels, and keys; each asks for a frame, a move
  // only when it changes what is hovered.
  void Move(Point px);
  void Press(Point px);
  void Release(Point px);
  void Click(Point px);
  void Key(toolkit::Key key, std::uint8_t modifiers = 0, char32_t character = 0);
  void Text(std::string text);

  // The clipboard of the driver's editors.
  void SetClipboard(const std::string& text) { core_->SetClipboardText(text); }
  std::string Clipboard() { return core_->ClipboardText(); }

  // Safe from any thread: asks for a frame, as the window's redraw does.
  void RequestRedraw() { redraw_.store(true); }

  // Draws one frame now.
  [[nodiscard]] Result<const DrawRecord*> Frame(FrameLayout layout);
  // Draws a frame only when one is due at the steady clock's time; true
  // when it drew.
  [[nodiscard]] Result<bool> Pump(FrameLayout layout);
  // Frames drawn so far.
  int Frames() const { return frames_; }
  const DrawRecord& Record() const { return record_; }
  // When the next frame is due; none while at rest.
  std::optional<clock::SteadyTime> NextFrame() const;

 private:
  Headless(Options options, std::unique_ptr<FontRegistry> fonts);

  Options options_;
  clock::FakeClock steady_;
  clock::FakeClock wall_;
  std::unique_ptr<FontRegistry> fonts_;
  std::unique_ptr<FrameCore> core_;
  Theme theme_;
  DrawRecord record_;
  std::atomic<bool> redraw_{false};
  int frames_ = 0;
};

}  // namespace qb::toolkit::testing
