#include "internal/ui/toolkit/text/editor.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/paint.h"
#include "internal/ui/toolkit/text/stand_ins.h"
#include "internal/ui/toolkit/text/text_metrics.h"
#include "internal/utf8/utf8.h"

namespace qb::toolkit {
namespace {

// The font in which `line` fits within `width`, for a field at rest whose
// figure is wider than its box: smaller than `lf`, never cut.
LineFont FittedFont(Context& ctx, const EditorStyle& style, const LineFont& lf, std::string_view line, int width) {
  const Theme shaper{.fonts = style.fonts};
  float sizeSp = style.sizeSp;
  LineFont fitted = lf;
  for (int tries = 0; tries < 8 && fitted.font != nullptr; ++tries) {
    const float drawn = std::ceil(TextWidth(fitted, line));
    if (drawn <= static_cast<float>(width) || fitted.key.px <= 1) break;
    // Widths grow about with the size; the step below it keeps rounding from stalling.
    sizeSp = std::min(sizeSp * static_cast<float>(width) / drawn, sizeSp * 0.97f);
    LineFont smaller = ResolveFont(ctx, shaper, style.stack, style.weight, sizeSp, line);
    if (smaller.font == nullptr) break;
    fitted = smaller;
  }
  return fitted;
}

int CountRunes(std::string_view s) {
  int n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// The byte offset of character `index` of `s`.
std::size_t ByteOf(std::string_view s, int index) {
  std::size_t i = 0;
  for (int k = 0; k < index && i < s.size(); ++k) utf8::NextRune(s, i);
  return i;
}

// ImGui reads keys by index from io.KeysDown; the adapter uses ImGui's own
// key numbers as the indices.
int KeyIndex(const KeyEvent& key) {
  switch (key.key) {
    case Key::kBackspace: return ImGuiKey_Backspace;
    case Key::kDelete: return ImGuiKey_Delete;
    case Key::kLeft: return ImGuiKey_LeftArrow;
    case Key::kRight: return ImGuiKey_RightArrow;
    case Key::kUp: return ImGuiKey_UpArrow;
    case Key::kDown: return ImGuiKey_DownArrow;
    case Key::kHome: return ImGuiKey_Home;
    case Key::kEnd: return ImGuiKey_End;
    case Key::kPageUp: return ImGuiKey_PageUp;
    case Key::kPageDown: return ImGuiKey_PageDown;
    case Key::kEnter: return ImGuiKey_Enter;
    case Key::kCharacter:
      switch (key.character) {
        case U'a': return ImGuiKey_A;
        case U'c': return ImGuiKey_C;
        case U'v': return ImGuiKey_V;
        case U'x': return ImGuiKey_X;
        case U'y': return ImGuiKey_Y;
        case U'z': return ImGuiKey_Z;
        default: return -1;
      }
    default: return -1;
  }
}

constexpr ImGuiWindowFlags kHiddenWindow = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                           ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing |
                                           ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav;

constexpr ImGuiCol kDrawnColours[] = {ImGuiCol_Text, ImGuiCol_TextDisabled, ImGuiCol_TextSelectedBg, ImGuiCol_FrameBg,
                                      ImGuiCol_Border, ImGuiCol_ChildBg, ImGuiCol_ScrollbarBg, ImGuiCol_ScrollbarGrab};

}  // namespace

// Runs ImGui's text editor over an editor's text for one frame's edits: the
// editor is activated with its own text, caret and selection, each edit is
// fed as that frame's only input, and the result is read back. ImGui never
// keeps the editor active between frames, so the editor's record stays the
// one truth and a text set by the owner always wins.
//
// ImGui holds the text with stand-ins for the characters it cannot (see
// StandIns); typed text, the clipboard and the filter go through the same
// stand-ins, and the editor's text is only ever the text mapped back.
struct EditorAdapter {
  // What ImGui's callbacks and clipboard reach for one editor's edits.
  struct Session {
    Editor& editor;
    StandIns standIns{};
    std::string buffer{};     // the text as ImGui holds it
    std::string clipboard{};  // the pasted text as handed to ImGui
    std::string typed{};      // a typed text going in as a paste
    ImGuiIO* io = nullptr;
    const char* (*getClipboard)(void*) = nullptr;
    void (*setClipboard)(void*, const char*) = nullptr;
    void* clipboardUser = nullptr;
  };

  static int Callback(ImGuiInputTextCallbackData* data) {
    auto* session = static_cast<Session*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
      return session->editor.Rejects(session->standIns.Decode(static_cast<char32_t>(data->EventChar))) ? 1 : 0;
    }
    if (data->EventFlag == ImGuiInputTextFlags_CallbackEdit) Trim(session->editor, data);
    return 0;
  }

  // Copies and pastes pass through the session's stand-ins while it runs.
  static void RouteClipboard(Session& session, ImGuiIO& io) {
    session.io = &io;
    session.getClipboard = io.GetClipboardTextFn;
    session.setClipboard = io.SetClipboardTextFn;
    session.clipboardUser = io.ClipboardUserData;
    io.ClipboardUserData = &session;
    io.GetClipboardTextFn = [](void* user) -> const char* {
      auto* s = static_cast<Session*>(user);
      if (!s->typed.empty()) return s->typed.c_str();
      const char* text = s->getClipboard != nullptr ? s->getClipboard(s->clipboardUser) : nullptr;
      if (text == nullptr) return nullptr;
      s->clipboard = s->standIns.Encode(text);
      return s->clipboard.c_str();
    };
    io.SetClipboardTextFn = [](void* user, const char* text) {
      auto* s = static_cast<Session*>(user);
      if (s->setClipboard != nullptr) s->setClipboard(s->clipboardUser, s->standIns.Decode(text).c_str());
    };
  }
  static void RestoreClipboard(const Session& session) {
    session.io->GetClipboardTextFn = session.getClipboard;
    session.io->SetClipboardTextFn = session.setClipboard;
    session.io->ClipboardUserData = session.clipboardUser;
  }

  // A paste may bring more than the limit: what goes beyond it is cut from
  // the end of what was just inserted, before the caret.
  static void Trim(const Editor& editor, ImGuiInputTextCallbackData* data) {
    if (editor.maxLength_ == 0) return;
    std::string_view buf(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    int excess = CountRunes(buf) - editor.maxLength_;
    if (excess <= 0) return;
    int end = data->CursorPos;
    int start = end;
    while (excess > 0 && start > 0) {
      do --start;
      while (start > 0 && (static_cast<unsigned char>(buf[static_cast<std::size_t>(start)]) & 0xC0) == 0x80);
      --excess;
    }
    data->DeleteChars(start, end - start);
    if (excess > 0) {
      std::string_view rest(data->Buf, static_cast<std::size_t>(data->BufTextLen));
      std::size_t keep = ByteOf(rest, editor.maxLength_);
      data->DeleteChars(static_cast<int>(keep), data->BufTextLen - static_cast<int>(keep));
    }
  }

  static bool Run(Session& session) {
    ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackEdit;
    if (session.editor.singleLine_) {
      return ImGui::InputText("##text", &session.buffer, flags, &Callback, &session);
    }
    return ImGui::InputTextMultiline("##text", &session.buffer, {4096, 4096}, flags, &Callback, &session);
  }

  static void Apply(Editor& editor, const std::vector<Editor::Edit>& edits) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiIO& io = g.IO;
    for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = k;
    // ImGui's window for its editor lies over the display, so that its
    // items are not clipped away, and is never shown: hidden from rendering
    // (its items still run) and transparent besides.
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    for (ImGuiCol col : kDrawnColours) ImGui::PushStyleColor(col, IM_COL32(0, 0, 0, 0));
    ImGui::Begin("##qb.editors", nullptr, kHiddenWindow);
    ImGui::GetCurrentWindow()->HiddenFramesCannotSkipItems = 2;
    ImGui::PushID(&editor);
    const ImGuiID id = ImGui::GetID("##text");
    // A fresh state every time: the text may have been set since.
    if (g.InputTextState.ID == id) g.InputTextState.ID = 0;
    if (g.ActiveId == id) ImGui::ClearActiveID();
    Session session{.editor = editor};
    session.buffer = session.standIns.Encode(editor.text_);
    RouteClipboard(session, io);
    // Navigation's activation makes it active at once, without a click.
    g.NavActivateInputId = id;
    Run(session);
    g.NavActivateInputId = 0;
    ImGuiInputTextState* state = ImGui::GetInputTextState(id);
    if (state != nullptr && g.ActiveId == id) {
      // ImGui reads no keys in the frame an editor became active; here it
      // became active only to take this frame's keys.
      g.ActiveIdIsJustActivated = false;
      auto clamp = [&](int v) { return std::clamp(v, 0, state->CurLenW); };
      state->Stb.cursor = clamp(editor.caret_);
      state->Stb.select_start = clamp(editor.selStart_);
      state->Stb.select_end = clamp(editor.selEnd_);
      state->Stb.has_preferred_x = 0;
      for (const Editor::Edit& edit : edits) {
        if (edit.kind == Editor::Edit::Kind::kSubmit) {
          editor.events_.push_back({EditorEvent::Kind::kSubmit});
          continue;
        }
        Feed(session, edit, true);
        Run(session);
        Feed(session, edit, false);
        std::string after = session.standIns.Decode(session.buffer);
        if (after != editor.text_) {
          editor.text_ = std::move(after);
          editor.events_.push_back({EditorEvent::Kind::kChange});
        }
      }
      editor.caret_ = state->Stb.cursor;
      editor.selStart_ = state->Stb.select_start;
      editor.selEnd_ = state->Stb.select_end;
      ImGui::ClearActiveID();
    }
    RestoreClipboard(session);
    ImGui::PopID();
    ImGui::End();
    ImGui::PopStyleColor(static_cast<int>(std::size(kDrawnColours)));
  }

  // Presents one edit as ImGui's input of the moment, or takes it back.
  // ImGui drops typed private-use characters, so a typed text that needs
  // stand-ins goes in as a paste of itself.
  static void Feed(Session& session, const Editor::Edit& edit, bool on) {
    ImGuiIO& io = *session.io;
    if (edit.kind == Editor::Edit::Kind::kKey) return Press(io, edit.key, on);
    if (on) {
      std::string text = session.standIns.Encode(edit.text);
      if (text == edit.text) {
        Press(io, {}, false);
        io.AddInputCharactersUTF8(text.c_str());
        return;
      }
      session.typed = std::move(text);
    } else if (session.typed.empty()) {
      io.InputQueueCharacters.resize(0);
      return;
    } else {
      session.typed.clear();
    }
    Press(io, {Key::kCharacter, U'v', kCtrl, true}, on);
  }

  // Holds a key and its modifiers down, or lets them go.
  static void Press(ImGuiIO& io, const KeyEvent& key, bool on) {
    const std::uint8_t mods = on ? key.modifiers : 0;
    io.KeyCtrl = (mods & kCtrl) != 0;
    io.KeyShift = (mods & kShift) != 0;
    io.KeyAlt = (mods & kAlt) != 0;
    io.KeySuper = (mods & kSuper) != 0;
    io.KeyMods = (io.KeyCtrl ? ImGuiKeyModFlags_Ctrl : 0) | (io.KeyShift ? ImGuiKeyModFlags_Shift : 0) |
                 (io.KeyAlt ? ImGuiKeyModFlags_Alt : 0) | (io.KeySuper ? ImGuiKeyModFlags_Super : 0);
    const int index = KeyIndex(key);
    if (index < 0) return;
    io.KeysDown[index] = on;
    io.KeysDownDuration[index] = on ? 0.0f : -1.0f;
    io.KeysDownDurationPrev[index] = -1.0f;
  }
};

EditorStyle DefaultEditorStyle(const Theme& theme, Editor* editor, std::string_view hint) {
  return {.sizeSp = theme.textSize,
          .text = theme.palette.fg,
          .hint = hint,
          .hintColor = ScaleAlpha(theme.palette.fg, 187),
          .selection = ScaleAlpha(theme.palette.contrastBg, 96),
          .editor = editor,
          .fonts = theme.fonts};
}

void Editor::SetFilter(std::string_view allowed) {
  filter_.clear();
  for (std::size_t i = 0; i < allowed.size();) filter_.push_back(utf8::NextRune(allowed, i));
}

void Editor::SetText(std::string_view text) {
  text_.assign(text);
  caret_ = selStart_ = selEnd_ = CountRunes(text_);
}

void Editor::SelectAll() {
  selStart_ = 0;
  caret_ = selEnd_ = CountRunes(text_);
}

bool Editor::Rejects(char32_t c) const {
  if (!filter_.empty() && filter_.find(c) == std::u32string::npos) return true;
  if (maxLength_ == 0) return false;
  const ImGuiInputTextState& state = ImGui::GetCurrentContext()->InputTextState;
  const int selected = std::abs(state.Stb.select_end - state.Stb.select_start);
  return state.CurLenW - selected >= maxLength_;
}

std::vector<EditorEvent> Editor::Events(const Context& ctx) {
  Update(ctx);
  return std::exchange(events_, {});
}

void Editor::Update(const Context& ctx) {
  if (seen_ == ctx.source.Frame()) return;
  seen_ = ctx.source.Frame();
  const std::size_t reported = events_.size();
  const std::array<int, 3> placed{caret_, selStart_, selEnd_};
  // A press on the editor gives it the focus; the router takes it away at a
  // press elsewhere.
  std::vector<Edit> fresh;
  for (const InputEvent& e : ctx.source.Events(this)) {
    switch (e.kind) {
      case InputEvent::Kind::kPress:
        Focus(ctx);
        PlaceCaret(e.local - geometry_.tapOrigin);
        break;
      case InputEvent::Kind::kText: fresh.push_back({.kind = Edit::Kind::kText, .text = e.text}); break;
      case InputEvent::Kind::kKeyClick:
      case InputEvent::Kind::kKey:
        // Space arrives as text as well; Enter with a modifier comes as a plain key.
        if (!e.key.pressed) break;
        if (e.key.key == Key::kEnter && (singleLine_ || submitOnEnter_)) {
          fresh.push_back({.kind = Edit::Kind::kSubmit});
        } else if (KeyIndex(e.key) >= 0) {
          fresh.push_back({.kind = Edit::Kind::kKey, .key = e.key});
        }
        break;
      default: break;
    }
  }
  // What waited behind an earlier submit was this editor's input when it
  // came, so it goes first, focused or not.
  std::vector<Edit> edits = std::exchange(held_, {});
  if (Focused(ctx)) std::move(fresh.begin(), fresh.end(), std::back_inserter(edits));
  // A submit ends the frame's input, so that its owner reads the text as of
  // the Enter; the rest waits for the next frame.
  auto submit = std::find_if(edits.begin(), edits.end(), [](const Edit& e) { return e.kind == Edit::Kind::kSubmit; });
  if (submit != edits.end() && std::next(submit) != edits.end()) {
    held_.assign(std::make_move_iterator(std::next(submit)), std::make_move_iterator(edits.end()));
    edits.erase(std::next(submit), edits.end());
    ctx.Invalidate();
  }
  if (!edits.empty()) EditorAdapter::Apply(*this, edits);
  const bool changed = std::any_of(events_.begin() + static_cast<std::ptrdiff_t>(reported), events_.end(),
                                   [](const EditorEvent& e) { return e.kind == EditorEvent::Kind::kChange; });
  if (!changed && placed != std::array<int, 3>{caret_, selStart_, selEnd_}) {
    events_.push_back({EditorEvent::Kind::kCaret});
  }
}

void Editor::PlaceCaret(Point local) {
  Geometry& geo = geometry_;
  if (geo.fonts == nullptr || geo.lineHeight <= 0) return;
  std::string_view all = text_;
  // The line under the pointer, then the nearest character boundary on it.
  int line = std::max(local.y / geo.lineHeight, 0);
  std::size_t begin = 0;
  int index = 0;
  for (int l = 0; l < line; ++l) {
    std::size_t nl = all.find('\n', begin);
    if (nl == std::string_view::npos) break;
    index += CountRunes(all.substr(begin, nl - begin)) + 1;
    begin = nl + 1;
  }
  std::size_t end = std::min(all.find('\n', begin), all.size());
  std::string scratch;
  std::string_view text = DrawableText(all.substr(begin, end - begin), scratch);
  FontUse use = geo.fonts->Use(geo.key, text);
  LineFont lf{.font = use.font, .key = geo.key};
  const float x = static_cast<float>(local.x - geo.originX);
  float prev = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t next = i;
    utf8::NextRune(text, next);
    float w = TextWidth(lf, text.substr(0, next));
    if (x < (prev + w) / 2) break;
    prev = w;
    ++index;
    i = next;
  }
  caret_ = selStart_ = selEnd_ = index;
}

Dimensions Editor::Layout(Context& ctx, const EditorStyle& style) {
  Update(ctx);
  const Constraints cs = ctx.constraints;
  std::string scratch;
  std::string_view text = DrawableText(text_, scratch);
  std::string hintScratch;
  std::string_view hint = text.empty() ? DrawableText(style.hint, hintScratch) : std::string_view{};
  const Theme shaper{.fonts = style.fonts};
  LineFont lf = ResolveFont(ctx, shaper, style.stack, style.weight, style.sizeSp, text);
  if (!hint.empty()) ResolveFont(ctx, shaper, style.stack, style.weight, style.sizeSp, hint);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  const Point size = cs.Constrain({cs.max.x, lf.lineHeight * lines});
  const EdgeInsets& m = style.tapMargin;
  geometry_ = {.key = lf.key, .fonts = style.fonts, .lineHeight = lf.lineHeight, .tapOrigin = {m.left, m.top}};

  AddInputArea(ctx, this, {-m.left, -m.top, size.x + m.right, size.y + m.bottom}, true, Role::kTextField);
  if (Focused(ctx)) RequestTextInput(ctx, Rect::FromSize({}, size), kind_);
  if (lf.font == nullptr) return {size, lf.baseline};

  // Where a line starts: aligned when it fits, else scrolled so the caret shows.
  const bool focused = Focused(ctx);
  auto lineStart = [&](float width) {
    const int w = static_cast<int>(std::ceil(width));
    if (w <= size.x) {
      if (align_ == TextAlign::kMiddle) return (size.x - w) / 2;
      if (align_ == TextAlign::kEnd) return size.x - w;
      return 0;
    }
    return -scrollX_;
  };
  PushClip(ctx, Rect::FromSize({}, size));
  if (!hint.empty()) {
    const float w = TextWidth(lf, hint);
    AddTextOp(ctx, lf, {lineStart(w), 0, lineStart(w) + static_cast<int>(std::ceil(w)), lf.lineHeight},
              style.hintColor, hint);
  }
  const int selFrom = SelectionStart();
  const int selTo = SelectionEnd();
  // At rest a single line too wide for the box shows whole in a smaller
  // size, on the box's baseline; scrolling is only for typing into it.
  LineFont shown = lf;
  if (singleLine_ && !focused && lines == 1 && static_cast<int>(std::ceil(TextWidth(lf, text))) > size.x) {
    shown = FittedFont(ctx, style, lf, text, size.x);
    geometry_.key = shown.key;
  }
  const int baselineShift = lf.baseline - shown.baseline;
  int index = 0;  // characters before the line
  std::size_t begin = 0;
  for (int l = 0; l < lines; ++l) {
    std::size_t nl = text.find('\n', begin);
    std::string_view line = text.substr(begin, nl == std::string_view::npos ? std::string_view::npos : nl - begin);
    const int count = CountRunes(line);
    const float width = TextWidth(shown, line);
    if (singleLine_ && l == 0 && focused && static_cast<int>(std::ceil(width)) > size.x) {
      const int caretX = static_cast<int>(TextWidth(lf, line.substr(0, ByteOf(line, caret_))));
      if (caretX - scrollX_ > size.x - 1) scrollX_ = caretX - size.x + 1;
      if (caretX - scrollX_ < 0) scrollX_ = caretX;
    } else if (l == 0) {
      scrollX_ = 0;
    }
    const int x = lineStart(width);
    if (l == 0) geometry_.originX = x;
    const int y = l * lf.lineHeight;
    auto xAt = [&](int character) {
      return x + static_cast<int>(std::lround(TextWidth(shown, line.substr(0, ByteOf(line, character - index)))));
    };
    const int from = std::max(selFrom, index);
    const int to = std::min(selTo, index + count);
    if (from < to) Fill(ctx, {xAt(from), y, xAt(to), y + lf.lineHeight}, style.selection);
    if (!line.empty()) {
      const int top = y + baselineShift;
      AddTextOp(ctx, shown, {x, top, x + static_cast<int>(std::ceil(width)), top + shown.lineHeight}, style.text, line);
    }
    if (focused && caret_ >= index && caret_ <= index + count) {
      const int cx = xAt(caret_);
      Fill(ctx, {cx, y, cx + std::max(ctx.Dp(1), 1), y + lf.lineHeight}, style.text);
    }
    index += count + 1;
    begin = nl == std::string_view::npos ? text.size() : nl + 1;
  }
  PopClip(ctx);
  return {size, lf.baseline};
}

}  // namespace qb::toolkit
