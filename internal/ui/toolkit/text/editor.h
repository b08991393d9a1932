#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/toolkit/context.h"
#include "internal/ui/toolkit/font_key.h"
#include "internal/ui/toolkit/text/label.h"
#include "internal/ui/toolkit/theme.h"

namespace qb::toolkit {

class Editor;

// What an editor reports to its owner.
struct EditorEvent {
  enum class Kind : std::uint8_t {
    kChange,  // the text changed by typing, deleting or pasting
    kSubmit,  // Enter, when the editor submits on it
    kCaret,   // the caret or selection moved in a frame that left the text as it was
  };
  Kind kind{};
  friend bool operator==(const EditorEvent&, const EditorEvent&) = default;
};

// How an editor is drawn. Colours may be fully transparent (an editor laid
// over cells that show its text themselves).
struct EditorStyle {
  FontStack stack = FontStack::kDefault;
  Weight weight = Weight::kNormal;
  float sizeSp = 16;
  Color text{0, 0, 0, 255};
  std::string_view hint{};
  Color hintColor{};
  Color selection{};
  Editor* editor = nullptr;       // the editor drawn; none draws nothing
  FontRegistry* fonts = nullptr;  // the text shaper
  // How far beyond its text the editor takes taps: the rest of the box it
  // is drawn in, so that a tap anywhere on the box reaches it.
  EdgeInsets tapMargin{};
};

// The theme's default typeface at its text size in its foreground colour,
// the hint in that colour at alpha 187/255 and the selection in the contrast
// background at alpha 96/255.
EditorStyle DefaultEditorStyle(const Theme& theme, Editor* editor, std::string_view hint = {});

// A text input kept by its owner across frames: the text, caret, selection
// and keyboard focus, and the owner's settings. Typing, deleting, moving,
// selecting and the clipboard are Dear ImGui's text editor, run for the
// frames that bring this editor input; drawing is the toolkit's own, so the
// text sits in the frame's operations like any label. The address is the
// editor's identity: it must not move while on screen. UI thread only.
class Editor {
 public:
  Editor() = default;
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;

  void SetSingleLine(bool on) { singleLine_ = on; }
  bool SingleLine() const { return singleLine_; }
  // Enter reports a submit instead of breaking the line; single-line
  // editors never take line breaks.
  void SetSubmitOnEnter(bool on) { submitOnEnter_ = on; }
  bool SubmitOnEnter() const { return submitOnEnter_; }
  // The most characters (code points) typing and pasting may leave; 0: any.
  void SetMaxLength(int characters) { maxLength_ = characters < 0 ? 0 : characters; }
  int MaxLength() const { return maxLength_; }
  // The only characters typing and pasting let in (UTF-8); empty: any.
  void SetFilter(std::string_view allowed);
  void SetAlignment(TextAlign align) { align_ = align; }
  // The kind of text the platform's text input is asked for while the
  // editor has the focus; it lets in the same characters whatever the kind.
  void SetInputKind(InputKind kind) { kind_ = kind; }
  InputKind Kind() const { return kind_; }

  // Replaces the text, also while the editor is being typed into; the caret
  // goes to the end. Reports no change.
  void SetText(std::string_view text);
  const std::string& Text() const { return text_; }
  // Selects the whole text, the caret at its end: typing replaces it.
  void SelectAll();
  // Caret and selection, in characters from the start.
  int Caret() const { return caret_; }
  int SelectionStart() const { return std::min(selStart_, selEnd_); }
  int SelectionEnd() const { return std::max(selStart_, selEnd_); }

  bool Focused(const Context& ctx) const { return ctx.source.Focused(this); }
  void Focus(const Context& ctx) const { ctx.source.Focus(this); }

  // Takes this frame's input (once per frame) and hands over every event
  // not yet taken, oldest first. A submit ends the frame's input: what was
  // typed after its Enter is applied at the next frame, which the editor
  // asks for, so the text read on a submit is the text as of its Enter.
  std::vector<EditorEvent> Events(const Context& ctx);

  // Takes this frame's input and draws the text, hint, selection and caret
  // across the full width offered, one line high per line of text. The caret
  // does not blink, so a focused editor asks for no frames of its own.
  Dimensions Layout(Context& ctx, const EditorStyle& style);

 private:
  // One piece of input, in the order it came.
  struct Edit {
    enum class Kind : std::uint8_t { kText, kKey, kSubmit } kind;
    std::string text{};
    KeyEvent key{};
  };
  struct Geometry {
    FontKey key{};
    FontRegistry* fonts = nullptr;
    int lineHeight = 0;
    int originX = 0;  // where the first line starts, scroll and alignment included
    Point tapOrigin{};  // where the text starts within the area that takes taps
  };

  void Update(const Context& ctx);
  void PlaceCaret(Point local);
  bool Rejects(char32_t c) const;
  friend struct EditorAdapter;

  std::string text_{};
  int caret_ = 0;
  int selStart_ = 0;
  int selEnd_ = 0;
  bool singleLine_ = true;
  bool submitOnEnter_ = false;
  int maxLength_ = 0;
  std::u32string filter_{};
  TextAlign align_ = TextAlign::kStart;
  InputKind kind_ = InputKind::kText;
  std::vector<EditorEvent> events_;
  std::vector<Edit> held_;  // input after a submit, applied at the next frame
  std::uint64_t seen_ = 0;
  int scrollX_ = 0;
  Geometry geometry_{};
};

}  // namespace qb::toolkit
