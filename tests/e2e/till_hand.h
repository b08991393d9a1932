#pragma once

// A cashier's hand on the composed window: frames drawn on the window's
// clock, taps at what the draw record shows, typing into its fields, and the
// texts and amounts read back.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/clock/clock.h"
#include "internal/ui/compose/new_app_window.h"
#include "internal/ui/toolkit/testing/headless.h"

namespace qb::e2e {

class TillHand {
 public:
  // All three must outlive the hand.
  TillHand(toolkit::testing::Headless& driver, compose::ComposedWindow& window, const clock::Clock& clock)
      : driver_(driver), window_(window), clock_(clock) {}

  toolkit::testing::Headless& Driver() { return driver_; }

  Status Frame();
  // Frames until `done` holds, bounded on the frames' own clock (the limit
  // stretched as the test's time limit is, under the sanitizers); the
  // window's tasks and the bus run on threads of their own. False when the
  // time ran out or a frame failed.
  bool FramesUntil(const std::function<bool()>& done, clock::Duration limit = std::chrono::seconds(20));

  bool Shows(std::string_view text) const;
  // Whether the frame's texts, joined by spaces, hold `text`, so that a
  // wrapped line reads whole.
  bool ShowsWrapped(std::string_view text) const;
  // The first drawn text that starts with `prefix`.
  std::optional<std::string> TextStartingWith(std::string_view prefix) const;
  // Where the first text `text` was drawn.
  std::optional<toolkit::Rect> TextAt(std::string_view text) const;
  // The first text field drawn.
  std::optional<toolkit::Rect> FirstField() const;
  // The text field on the row of the text `label`, to its right.
  std::optional<toolkit::Rect> FieldBeside(std::string_view label) const;

  // Each tap and each typed text is followed by a frame. False when the
  // frame holds no such text or field.
  bool ClickText(std::string_view text);
  // The text drawn last of that name: the one on top.
  bool ClickLastText(std::string_view text);
  // The control whose description is `description`.
  bool ClickArea(std::string_view description);
  // Clicks `text` on the row of the text `label`.
  bool ClickBeside(std::string_view label, std::string_view text);
  // Types into the first text field drawn.
  bool Type(const std::string& text);
  // Types into the text field on the row of the text `label`.
  bool TypeBeside(std::string_view label, const std::string& text);
  std::optional<toolkit::Rect> FieldUnder(std::string_view label) const;
  // Types into the text field under the caption `label` until it shows the
  // text: a screen's fields can be off for a while, as its buttons are.
  bool TypeUnder(std::string_view label, const std::string& text);

  // The amounts in pounds drawn for every `label` on screen, to the penny:
  // the last on its row to its right, else the first under it.
  std::vector<std::string> AmountsFor(std::string_view label) const;

  static toolkit::Point Middle(toolkit::Rect r) { return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2}; }

 private:
  bool clickFrame(toolkit::Rect r);

  toolkit::testing::Headless& driver_;
  compose::ComposedWindow& window_;
  const clock::Clock& clock_;
};

}  // namespace qb::e2e
