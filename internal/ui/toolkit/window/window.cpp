#include "internal/ui/toolkit/window/window.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_opengl.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <thread>

#include "internal/clock/real_clock.h"
#include "internal/ui/toolkit/text/font_registry.h"
#include "internal/ui/toolkit/window/event_wait.h"
#include "internal/ui/toolkit/window/window_calls.h"
#include "internal/ui/toolkit/window/window_config.h"
#include "internal/ui/toolkit/window/window_operations.h"

namespace qb::toolkit {
namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

// The event type of redraw requests, registered once per process.
Uint32 RedrawEventType() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

Key KeyOf(SDL_Keycode code) {
  switch (code) {
    case SDLK_TAB: return Key::kTab;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::kEnter;
    case SDLK_SPACE: return Key::kSpace;
    case SDLK_ESCAPE: return Key::kEscape;
    case SDLK_BACKSPACE: return Key::kBackspace;
    case SDLK_DELETE: return Key::kDelete;
    case SDLK_LEFT: return Key::kLeft;
    case SDLK_RIGHT: return Key::kRight;
    case SDLK_UP: return Key::kUp;
    case SDLK_DOWN: return Key::kDown;
    case SDLK_HOME: return Key::kHome;
    case SDLK_END: return Key::kEnd;
    case SDLK_PAGEUP: return Key::kPageUp;
    case SDLK_PAGEDOWN: return Key::kPageDown;
    case SDLK_AC_BACK: return Key::kBack;
    default: break;
  }
  if (code >= SDLK_F1 && code <= SDLK_F12) {
    return static_cast<Key>(static_cast<int>(Key::kF1) + (code - SDLK_F1));
  }
  if (code > 32 && code < 127) return Key::kCharacter;
  return Key::kUnknown;
}

std::uint8_t ModifiersOf(Uint16 mod) {
  std::uint8_t m = 0;
  if (mod & KMOD_SHIFT) m |= kShift;
  if (mod & KMOD_CTRL) m |= kCtrl;
  if (mod & KMOD_ALT) m |= kAlt;
  if (mod & KMOD_GUI) m |= kSuper;
  return m;
}

// SDL's wheel, in the router's sense: precise amounts where SDL has them,
// and positive towards the end of a view on both axes.
WheelMove WheelOf(const SDL_MouseWheelEvent& w) {
  const bool precise = w.preciseX != 0 || w.preciseY != 0;
  const float x = precise ? w.preciseX : static_cast<float>(w.x);
  const float y = precise ? w.preciseY : static_cast<float>(w.y);
  const float flip = w.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
  return {x * flip, -y * flip};
}

// Image textures in GL; ids are GL texture names.
class GlTextures final : public TextureStore {
 public:
  Result<Texture> Create(const print::Image& image) override {
    if (image.Width() <= 0 || image.Height() <= 0) return Fail("texture of an empty image");
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return Fail("create texture");
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.Width(), image.Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.Pixels().data());
    return Texture{name, image.Width(), image.Height()};
  }

 protected:
  void Destroy(std::uint64_t id) override {
    auto name = static_cast<GLuint>(id);
    glDeleteTextures(1, &name);
  }
};

// Frames are drawn into a canvas of their own and copied to the window, so
// that a frame may repaint only the area it changed and keep the rest.
class Canvas {
 public:
  Canvas() {
    genFramebuffers_ = Load<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
    deleteFramebuffers_ = Load<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
    bindFramebuffer_ = Load<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
    framebufferTexture2D_ = Load<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
    blitFramebuffer_ = Load<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer");
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() { Release(); }

  bool Usable() const {
    return genFramebuffers_ && deleteFramebuffers_ && bindFramebuffer_ && framebufferTexture2D_ && blitFramebuffer_;
  }

  // Binds the canvas for drawing at `size`; false when it was made anew
  // (its pixels are undefined, so the frame must be drawn whole).
  bool Bind(Point size) {
    const bool kept = framebuffer_ != 0 && size == size_;
    if (!kept) {
      Release();
      size_ = size;
      glGenTextures(1, &texture_);
      glBindTexture(GL_TEXTURE_2D, texture_);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      genFramebuffers_(1, &framebuffer_);
      bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
      framebufferTexture2D_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    }
    bindFramebuffer_(GL_FRAMEBUFFER, framebuffer_);
    return kept;
  }

  // Copies the canvas to the window's back buffer and binds that again.
  void Present() {
    bindFramebuffer_(GL_READ_FRAMEBUFFER, framebuffer_);
    bindFramebuffer_(GL_DRAW_FRAMEBUFFER, 0);
    blitFramebuffer_(0, 0, size_.x, size_.y, 0, 0, size_.x, size_.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    bindFramebuffer_(GL_FRAMEBUFFER, 0);
  }

 private:
  template <typename Fn>
  static Fn Load(const char* name) {
    return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
  }
  void Release() {
    if (framebuffer_ != 0) deleteFramebuffers_(1, &framebuffer_);
    if (texture_ != 0) glDeleteTextures(1, &texture_);
    framebuffer_ = texture_ = 0;
  }

  PFNGLGENFRAMEBUFFERSPROC genFramebuffers_ = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers_ = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer_ = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D_ = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blitFramebuffer_ = nullptr;
  GLuint framebuffer_ = 0;
  GLuint texture_ = 0;
  Point size_{};
};

// Cuts every command of the draw data to `area`: the renderer skips those
// left empty and paints the others only inside it.
void ClipDrawData(ImDrawData& data, Rect area) {
  for (ImDrawList* list : std::span(data.CmdLists, static_cast<std::size_t>(data.CmdListsCount))) {
    for (ImDrawCmd& cmd : list->CmdBuffer) {
      ImVec4& c = cmd.ClipRect;
      c.x = std::max(c.x, static_cast<float>(area.x0));
      c.y = std::max(c.y, static_cast<float>(area.y0));
      c.z = std::max(c.x, std::min(c.z, static_cast<float>(area.x1)));
      c.w = std::max(c.y, std::min(c.w, static_cast<float>(area.y1)));
    }
  }
}

}  // namespace

struct Window::Impl {
  WindowOptions options;
  FontRegistry* fonts = nullptr;
  clock::Clock* clock = nullptr;
  std::unique_ptr<clock::RealClock> ownClock;
  bool sdlUp = false;
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  SDL_Cursor* arrow = nullptr;
  SDL_Cursor* hand = nullptr;
  bool handShown = false;
  char* clipboard = nullptr;  // SDL's copy of the clipboard, last read
  std::unique_ptr<EventWait> events;  // while SDL is up
  std::unique_ptr<FrameCore> core;
  GlTextures textures;
  std::unique_ptr<Canvas> canvas;  // with the GL context
  DrawRecord record;  // the last frame's, while the window only records
  bool rendererUp = false;
  bool closing = false;
  std::uint64_t frames = 0;
  std::thread::id owner;
  std::unique_ptr<WindowCalls> sdlCalls;  // when the options bring none
  WindowCalls* calls = nullptr;
  std::unique_ptr<WindowOperations> operations;  // with the core's queue
  WindowConfig config;
  std::function<void(const WindowConfig&)> onConfig;

  ~Impl() {
    if (rendererUp) {
      core->MakeCurrent();
      ImGui_ImplOpenGL3_Shutdown();
    }
    canvas.reset();
    core.reset();
    SDL_free(clipboard);
    if (hand) SDL_FreeCursor(hand);
    if (arrow) SDL_FreeCursor(arrow);
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    events.reset();
    if (sdlUp) SDL_QuitSubSystem(kSubsystems);
  }

  // The editors copy and paste through SDL's clipboard.
  void UseSystemClipboard() {
    core->MakeCurrent();
    ImGuiIO& io = ImGui::GetIO();
    io.ClipboardUserData = this;
    io.GetClipboardTextFn = [](void* user) -> const char* {
      auto* self = static_cast<Impl*>(user);
      SDL_free(self->clipboard);
      self->clipboard = SDL_GetClipboardText();
      return self->clipboard;
    };
    io.SetClipboardTextFn = [](void*, const char* text) { SDL_SetClipboardText(text); };
  }

  float Scale() const {
    int w = 0, h = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(window, &w, &h);
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    return w > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
  }
  Metric CurrentMetric() const {
    float d = options.density > 0 ? options.density : Scale();
    return {d, d};
  }
  Point SizePx() const {
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    return {dw, dh};
  }
  Point ToPx(int x, int y) const {
    float s = Scale();
    return {static_cast<int>(static_cast<float>(x) * s), static_cast<int>(static_cast<float>(y) * s)};
  }
  // Window units at the density the window was made with.
  static Point ToWindowUnits(Point dp, float scale) {
    return {static_cast<int>(std::lround(static_cast<float>(dp.x) * scale)),
            static_cast<int>(std::lround(static_cast<float>(dp.y) * scale))};
  }

  void Configure(const SDL_WindowEvent& e) {
    std::optional<WindowConfig> next = ConfigAfter(config, e, ToPx(e.data1, e.data2), calls->Flags().fullScreen);
    if (!next) return;
    config = *next;
    if (onConfig) onConfig(config);
  }

  // Feeds one SDL event to the router and the schedule; false on quit.
  bool Handle(const SDL_Event& e) {
    Router& in = core->Input();
    RedrawScheduler& s = core->Scheduler();
    switch (e.type) {
      case SDL_QUIT: return false;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) in.QueuePointerLeave();
        Configure(e.window);
        s.Invalidate();
        break;
      case SDL_MOUSEMOTION:
        if (core->MovePointer(ToPx(e.motion.x, e.motion.y))) s.Invalidate();
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) in.QueuePress(ToPx(e.button.x, e.button.y));
        if (e.button.button == SDL_BUTTON_X1) in.QueueKey({Key::kBack, 0, ModifiersOf(SDL_GetModState()), true});
        s.Invalidate();
        break;
      case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT) in.QueueRelease(ToPx(e.button.x, e.button.y));
        if (e.button.button == SDL_BUTTON_X1) in.QueueKey({Key::kBack, 0, ModifiersOf(SDL_GetModState()), false});
        // A lifted finger hovers nothing, though SDL leaves the pointer where it was.
        if (e.button.which == SDL_TOUCH_MOUSEID) in.QueuePointerLeave();
        s.Invalidate();
        break;
      case SDL_MOUSEWHEEL:
        in.QueueWheel(ToPx(e.wheel.mouseX, e.wheel.mouseY), WheelOf(e.wheel));
        s.Invalidate();
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        Key key = KeyOf(e.key.keysym.sym);
        char32_t ch = key == Key::kCharacter ? static_cast<char32_t>(e.key.keysym.sym) : 0;
        in.QueueKey({key, ch, ModifiersOf(e.key.keysym.mod), e.type == SDL_KEYDOWN});
        s.Invalidate();
        break;
      }
      case SDL_TEXTINPUT:
        in.QueueText(e.text.text);
        s.Invalidate();
        break;
      default:
        if (e.type == RedrawEventType()) s.Invalidate();
        break;
    }
    return true;
  }

  // The platform's text input (an on-screen keyboard, an input method) runs
  // while an editor has the focus, placed over it. SDL 2.26 takes no kind of
  // text, so an editor's kind goes no further than its request.
  void SyncTextInput() {
    const std::optional<TextInputRequest>& want = core->TextInput();
    if (!want) {
      if (SDL_IsTextInputActive()) SDL_StopTextInput();
      return;
    }
    const float s = Scale() > 0 ? Scale() : 1.0f;
    auto toWindow = [&](int px) { return static_cast<int>(static_cast<float>(px) / s); };
    SDL_Rect r{toWindow(want->rect.x0), toWindow(want->rect.y0), toWindow(want->rect.Width()),
               toWindow(want->rect.Height())};
    SDL_SetTextInputRect(&r);
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
  }

  Status DrawFrame(FrameLayout layout) {
    auto rebuilt = core->Prepare();
    if (!rebuilt) return Fail(Wrap(rebuilt.error(), "prepare frame"));
    if (options.recordOnly) {
      if (*rebuilt) core->UseAtlasWithoutRenderer();
      core->Draw({SizePx(), CurrentMetric(), clock->SteadyNow(), clock->Now()}, layout, &record);
      ++frames;
      return Ok();
    }
    if (!rendererUp) {
      if (!ImGui_ImplOpenGL3_Init("#version 330 core")) return Fail("start the OpenGL renderer");
      rendererUp = true;
    } else if (*rebuilt) {
      ImGui_ImplOpenGL3_DestroyFontsTexture();
      ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    Point size = SizePx();
    core->Draw({size, CurrentMetric(), clock->SteadyNow(), clock->Now()}, layout, nullptr);
    const bool kept = canvas->Bind(size);
    // A new atlas changes every text; otherwise a frame of an animation
    // repaints only what it said would change.
    const std::optional<Rect> damage = kept && !*rebuilt ? core->Damage() : std::nullopt;
    glViewport(0, 0, size.x, size.y);
    glClearColor(0, 0, 0, 1);
    if (damage) {
      ClipDrawData(*ImGui::GetDrawData(), *damage);
      glEnable(GL_SCISSOR_TEST);
      glScissor(damage->x0, size.y - damage->y1, damage->Width(), damage->Height());
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    } else {
      glClear(GL_COLOR_BUFFER_BIT);
    }
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    canvas->Present();
    SyncTextInput();
    bool wantHand = core->HandCursor();
    if (wantHand != handShown) {
      SDL_SetCursor(wantHand ? hand : arrow);
      handShown = wantHand;
    }
    ++frames;
    return Ok();
  }

  // Draws frames until the window is closed.
  Status Loop(FrameLayout layout) {
    closing = false;
    while (!closing) {
      std::optional<clock::SteadyTime> next = core->NextFrame();
      clock::SteadyTime now = clock->SteadyNow();
      // At rest only an event wakes the loop; a deadline bounds the sleep.
      int timeout = -1;
      if (core->Due(now)) {
        timeout = 0;
      } else if (next) {
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        timeout = static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
      }
      SDL_Event e;
      if (events->Next(e, timeout)) {
        if (!Handle(e)) return Ok();
        while (SDL_PollEvent(&e)) {
          if (!Handle(e)) return Ok();
        }
      }
      if (core->Due(clock->SteadyNow())) {
        Status drawn = DrawFrame(layout);
        if (!drawn) return drawn;
        SDL_GL_SwapWindow(window);
      }
    }
    return Ok();
  }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Window::~Window() = default;

Result<std::unique_ptr<Window>> Window::New(const WindowOptions& options, FontRegistry& fonts) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->fonts = &fonts;
  impl->owner = std::this_thread::get_id();
  if (options.clock) {
    impl->clock = options.clock;
  } else {
    impl->ownClock = std::make_unique<clock::RealClock>();
    impl->clock = impl->ownClock.get();
  }
  if (options.offscreen) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  if (SDL_InitSubSystem(kSubsystems) != 0) return Fail(std::string("start SDL video: ") + SDL_GetError());
  impl->sdlUp = true;
  impl->events = std::make_unique<EventWait>(SDL_GetCurrentVideoDriver());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  float scale = options.density > 0 && options.offscreen ? options.density : 1.0f;
  const Point size = Impl::ToWindowUnits(options.sizeDp, scale);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.maximized) flags |= SDL_WINDOW_MAXIMIZED;
  impl->window =
      SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y, flags);
  if (!impl->window) return Fail(std::string("create window: ") + SDL_GetError());
  if (options.minSizeDp.x > 0 || options.minSizeDp.y > 0) {
    // SDL takes no minimum of 0.
    const Point least = Impl::ToWindowUnits(options.minSizeDp, scale);
    SDL_SetWindowMinimumSize(impl->window, std::max(least.x, 1), std::max(least.y, 1));
  }
  if (options.calls) {
    impl->calls = options.calls;
  } else {
    impl->sdlCalls = NewSdlWindowCalls(impl->window);
    impl->calls = impl->sdlCalls.get();
  }
  impl->gl = SDL_GL_CreateContext(impl->window);
  if (!impl->gl) return Fail(std::string("create OpenGL context: ") + SDL_GetError());
  SDL_GL_MakeCurrent(impl->window, impl->gl);
  SDL_GL_SetSwapInterval(0);
  impl->canvas = std::make_unique<Canvas>();
  if (!impl->canvas->Usable()) return Fail("OpenGL without framebuffer objects");
  impl->arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  impl->hand = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  RedrawEventType();
  std::unique_ptr<Window> window(new Window(std::move(impl)));
  Window* self = window.get();
  self->impl_->core = std::make_unique<FrameCore>(fonts, [self] { self->RequestRedraw(); });
  self->impl_->core->SetTextures(&self->impl_->textures);
  self->impl_->operations = std::make_unique<WindowOperations>(
      self->impl_->core->Queue(), *self->impl_->calls, options.logger.value_or(logging::Default()));
  const WindowFlags state = self->impl_->calls->Flags();
  self->impl_->config = {self->impl_->SizePx(), ModeOf(state), state.focused};
  self->impl_->UseSystemClipboard();
  return window;
}

Status Window::Run(FrameLayout layout) {
  Impl& w = *impl_;
  if (std::this_thread::get_id() != w.owner) return Fail("window run from a thread that did not make it");
  Status ran = w.Loop(layout);
  // No frame installs a bake still under way, and what follows the loop may
  // end the process: the bake's thread ends here, where it was started.
  w.fonts->AwaitBake();
  return ran;
}

void Window::Close() {
  if (std::this_thread::get_id() == impl_->owner) {
    impl_->closing = true;
    return;
  }
  // The UI queue takes every task.
  (void)Queue().Submit([impl = impl_.get()] { impl->closing = true; });
}

void Window::Show() { impl_->operations->Show(); }
void Window::Raise() { impl_->operations->Raise(); }
void Window::Flash() { impl_->operations->Flash(); }
void Window::OnConfig(std::function<void(const WindowConfig&)> listener) { impl_->onConfig = std::move(listener); }

void Window::Invalidate() { impl_->core->Scheduler().Invalidate(); }
void Window::InvalidateAt(clock::SteadyTime when) { impl_->core->Scheduler().InvalidateAt(when); }

void Window::RequestRedraw() {
  SDL_Event e{};
  e.type = RedrawEventType();
  SDL_PushEvent(&e);
}

FrameQueue& Window::Queue() { return impl_->core->Queue(); }
TextureStore& Window::Textures() { return impl_->textures; }
std::uint64_t Window::Frames() const { return impl_->frames; }
const DrawRecord& Window::Record() const { return impl_->record; }
Point Window::SizePx() const { return impl_->SizePx(); }
Metric Window::CurrentMetric() const { return impl_->CurrentMetric(); }

Result<print::Image> Window::Capture(FrameLayout layout) {
  Impl& w = *impl_;
  // A capture is the whole frame: what changed since the last one (a theme,
  // a scene staged between captures) asked its redraw through SDL's queue,
  // which no loop reads here, so a loader's deadline alone would repaint
  // only the loader's square over the last frame.
  w.core->Scheduler().Invalidate();
  // A frame that lacked a font is drawn again once it is baked.
  for (int attempt = 0; attempt < 8; ++attempt) {
    Status drawn = w.DrawFrame(layout);
    if (!drawn) return Fail(drawn.error());
    if (!w.fonts->Pending()) break;
    w.fonts->AwaitBake();
  }
  if (w.options.recordOnly) return print::Image::New(1, 1);
  Point size = w.SizePx();
  auto image = print::Image::New(size.x, size.y);
  if (!image) return Fail(image.error());
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // GL reads bottom up.
  for (int y = 0; y < size.y; ++y) {
    std::memcpy(image->Row(y), rows.data() + static_cast<std::size_t>(size.y - 1 - y) * image->Stride(),
                image->Stride());
  }
  SDL_GL_SwapWindow(w.window);
  return image;
}

}  // namespace qb::toolkit
