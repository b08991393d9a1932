#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "internal/clock/clock.h"
#include "internal/ui/toolkit/geometry.h"

namespace qb::toolkit {

// Who receives the input of an area: any object whose address stays put
// while it is on screen (a clickable, a flag of a screen's state).
using Tag = const void*;

enum class Key : std::uint8_t {
  kUnknown,
  kCharacter,  // a printable key; KeyEvent::character says which
  kTab, kEnter, kSpace, kEscape, kBackspace, kDelete,
  kLeft, kRight, kUp, kDown, kHome, kEnd, kPageUp, kPageDown,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kBack,  // the platform's Back: the Back key or the mouse's first side button
};

enum Modifier : std::uint8_t {
  kShift = 1,
  kCtrl = 2,
  kAlt = 4,
  kSuper = 8,
  // The key the shell's shortcuts name Command: Ctrl on this platform.
  kCommand = kCtrl,
};

struct KeyEvent {
  Key key = Key::kUnknown;
  char32_t character = 0;  // lower case, for Key::kCharacter
  std::uint8_t modifiers = 0;
  bool pressed = true;  // false: released

  friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// The kind of text an editor takes, for the platform's text input: an
// on-screen keyboard may offer its e-mail, telephone or number layout.
enum class InputKind : std::uint8_t { kText, kEmail, kTelephone, kNumber };

// What the focused editor asks of the platform's text input: where it lies
// (window pixels, for an input method's candidates) and the kind of text.
struct TextInputRequest {
  Rect rect{};
  InputKind kind = InputKind::kText;

  friend bool operator==(const TextInputRequest&, const TextInputRequest&) = default;
};

// How far a wheel turned, in notches (fractions of one from precise wheels
// and touchpads); positive turns move the view towards the end: down, right.
struct WheelMove {
  float x = 0;
  float y = 0;

  friend bool operator==(const WheelMove&, const WheelMove&) = default;
};

// What an owner of an area receives in a frame.
struct InputEvent {
  enum class Kind : std::uint8_t {
    kPress,     // a pointer press inside its area
    kRelease,   // the end of its press; `inside` says whether over its area
    kCancel,    // its press ended elsewhere or was taken away
    kDrag,      // the pointer moved, to `position`, while its press is held
    kWheel,     // a wheel turned over its scrollable area; `wheel` says how far
    kKeyClick,  // Enter or Space while it holds the keyboard focus
    kKey,       // any other key while it holds the focus
    kText,      // text typed while it holds the focus
  };
  Kind kind{};
  Point position{};
  Point local{};  // presses: the position within the area that took it
  bool inside = false;
  KeyEvent key{};
  std::string text{};
  WheelMove wheel{};
};

// An area of the frame that takes input, in the order it was drawn.
struct InputArea {
  Rect rect{};  // window pixels, clipped
  Tag owner = nullptr;
  bool focusable = false;
  bool modal = false;  // a dialog's or an open list's: see AddModalArea
  bool wheel = false;  // takes only the wheel: see AddScrollArea
  bool text = false;   // an editor's: it takes typed text
};

// Holds the input queued from the window between frames and hands it, at the
// start of the next frame, to the owners of the last frame's areas: pointer
// presses go to the topmost area under the pointer, and moves while a press
// is held to its owner; the wheel goes to the topmost scrollable area under
// the pointer, or nowhere; keys go to the owner with the keyboard focus (Tab
// and Shift+Tab move it, Enter and Space click).
// Under a modal area the focus stays among the areas above it, and Escape
// goes to the topmost modal area's owner. A press on an editor gives it the
// focus at once, and a press elsewhere takes the focus from an editor at
// once, so that what is typed after a press, in the same frame, goes where
// the press went. Text, and Enter and Backspace, that reach no editor are kept for
// the frame as stray input, which a screen may hand to an editor of its
// choice. Only the UI thread uses it.
class Router {
 public:
  // Moves queued one after another are one move, to where the last went.
  void QueuePointerMove(Point position);
  // Whether a pointer move to `position` changes what the last frame's
  // areas show: the pointer comes in, a press is held, or the topmost owner
  // under the pointer changes.
  bool MoveChangesHover(Point position) const;
  void QueuePointerLeave();
  void QueuePress(Point position);
  void QueueRelease(Point position);
  void QueueWheel(Point position, WheelMove move);
  void QueueKey(const KeyEvent& key);
  void QueueText(std::string text);

  // Routes what was queued against the areas of the last frame.
  void BeginFrame();
  // The areas of the frame just drawn, for the next routing.
  void EndFrame(std::vector<InputArea> areas);

  // Whether anything is queued (the window draws a frame for it).
  bool HasQueued() const { return !queue_.empty(); }

  std::vector<InputEvent> EventsFor(Tag owner) const;
  // Whether a pointer press of this frame went to another owner or to no
  // area at all.
  bool PressedOutside(Tag owner) const;
  bool Hovered(Tag owner) const { return owner != nullptr && owner == hovered_; }
  bool Focused(Tag owner) const { return owner != nullptr && owner == focused_; }
  void Focus(Tag owner) { focused_ = owner; }
  const std::vector<KeyEvent>& Keys() const { return keys_; }
  // This frame's stray input, in the order it came.
  const std::vector<InputEvent>& Stray() const { return stray_; }
  // Hands the stray input to `owner` as its own events and gives it the focus.
  void Adopt(Tag owner);
  Point PointerPosition() const { return pointer_; }
  // Where the pointer was last queued to be, routed or not.
  Point LatestPointer() const { return latest_; }
  // Counts the frames routed, so that state is taken once per frame.
  std::uint64_t Frame() const { return frame_; }

 private:
  struct Queued {
    enum class Kind : std::uint8_t { kMove, kLeave, kPress, kRelease, kWheel, kKey, kText } kind;
    Point position{};
    KeyEvent key{};
    std::string text{};
    WheelMove wheel{};
  };

  // The topmost area that takes presses at `p`.
  const InputArea* TopmostAt(Point p) const;
  // The owner of the topmost scrollable area at `p`, short of a modal area.
  Tag ScrollableAt(Point p) const;
  bool OwnerContains(Tag owner, Point p) const;
  bool IsText(Tag owner) const;
  void MoveFocus(bool backwards);
  void RouteKey(const KeyEvent& key);
  void Deliver(Tag owner, InputEvent event);

  std::deque<Queued> queue_;
  Point latest_{};             // where the pointer was last queued to be
  bool latestInside_ = false;  // whether it was inside the window then
  std::vector<InputArea> areas_;
  std::size_t modalFrom_ = 0;  // the areas from here on lie above the topmost modal one
  Tag modalOwner_ = nullptr;
  std::vector<std::pair<Tag, InputEvent>> events_;
  std::vector<KeyEvent> keys_;
  std::vector<InputEvent> stray_;
  std::vector<Tag> pressed_;  // owners of this frame's presses, null for none
  Point pointer_{};
  bool pointerInside_ = false;
  Tag hovered_ = nullptr;
  Tag focused_ = nullptr;
  Tag grabbed_ = nullptr;
  std::uint64_t frame_ = 0;
};

// The input of one frame as a layout sees it. A disabled source hands out
// nothing, so widgets laid out under it neither hover nor click.
class Source {
 public:
  Source() = default;
  explicit Source(Router* router) : router_(router), enabled_(router != nullptr) {}

  bool Enabled() const { return enabled_; }
  Source Disabled() const {
    Source s = *this;
    s.enabled_ = false;
    return s;
  }
  std::uint64_t Frame() const { return router_ ? router_->Frame() : 0; }

  std::vector<InputEvent> Events(Tag owner) const {
    return enabled_ ? router_->EventsFor(owner) : std::vector<InputEvent>{};
  }
  bool Hovered(Tag owner) const { return enabled_ && router_->Hovered(owner); }
  bool Focused(Tag owner) const { return enabled_ && router_->Focused(owner); }
  bool PressedOutside(Tag owner) const { return enabled_ && router_->PressedOutside(owner); }
  void Focus(Tag owner) const {
    if (enabled_) router_->Focus(owner);
  }
  // Every key of the frame, for shortcuts that need no focus.
  std::vector<KeyEvent> Keys() const { return enabled_ ? router_->Keys() : std::vector<KeyEvent>{}; }
  // Typing that reached no editor this frame (see Router).
  std::vector<InputEvent> Stray() const { return enabled_ ? router_->Stray() : std::vector<InputEvent>{}; }
  void Adopt(Tag owner) const {
    if (enabled_) router_->Adopt(owner);
  }

 private:
  Router* router_ = nullptr;
  bool enabled_ = false;
};

}  // namespace qb::toolkit
