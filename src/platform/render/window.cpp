/*
 * Runs the engine behind an SDL window. SDL events are translated and handed to the session, which
 * turns them into input, pause or a new screen size; then the engine steps by the measured time,
 * the scene and the UI are drawn, and the back buffer is swapped. Screen is the link between the
 * halves: opening and resizing write it, drawing and screenshots read it. The session and renderer
 * exist only once opening has succeeded, and all GL work uses the context made current there.
 */
#include "platform/render/window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <stdexcept>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/input/automation.h"
#include "platform/input/sdl_input.h"
#include "platform/render/camera.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/png.h"
#include "platform/render/scene_draw.h"
#include "platform/render/screen.h"
#include "platform/services/device_info.h"
#include "platform/services/haptics.h"
#include "platform/ui/console_overlay.h"
#include "platform/ui/ui_draw.h"
#include "platform/ui/ui_module.h"

namespace platform {

// ---- WindowSession ------------------------------------------------------------------------------

WindowSession::WindowSession(Engine& engine) : engine_(engine), world_(&engine.world()), input_(&engine.scripted()) {
  // The world now points into this object, so the destructor has to take that pointer back.
  world_->input().SetSource(&input_);
}

// world_ is compared with the current world before it is followed, because it may already be gone.
// The second test leaves alone a source that something else installed in the meantime.
WindowSession::~WindowSession() {
  // An engine going down has already let its world go; only a live one gets its script back.
  if (World::CurrentOrNull() == world_ && world_->input().Source() == &input_)
    world_->input().SetSource(&engine_.scripted());
}

void WindowSession::Handle(const WindowEvent& e) {
  using K = WindowEvent::Kind;
  switch (e.kind) {
    case K::Quit: closed_ = true; break;
    case K::Minimized:
      if (minimised_) break;
      minimised_ = true;
      // Input events are dropped until the restore, so the release of a key held now would never
      // arrive; the input is reset up front instead.
      input_.Reset();
      engine_.world().SetPaused(true);
      break;
    case K::Restored:
      // Without this test, a Restored that follows no Minimized would unpause a world that
      // something else had paused.
      if (!minimised_) break;
      minimised_ = false;
      engine_.world().SetPaused(false);
      break;
    case K::Resized: Screen::SetSize(e.width, e.height); break;
    default:
      if (!minimised_) input_.Push(e);
      break;
  }
}

bool WindowSession::Advance(double elapsed) {
  if (minimised_) return false;
  // With kMaxFrameTime at 0.1, a hitch of 2.5 s steps 0.1 s, and a negative time steps 0.
  engine_.Step(std::clamp(elapsed, 0.0, kMaxFrameTime));
  return true;
}

// ---- Window -------------------------------------------------------------------------------------

namespace {
// SDL_GetError may still hold an older message, so a failure that SDL did not report passes false
// to keep it out of the text.
[[noreturn]] void Fail(const std::string& what, bool with_sdl_error = true) {
  const char* e = SDL_GetError();
  throw std::runtime_error("cannot open the window: " + what + (with_sdl_error && e && *e ? std::string(" (") + e + ")" : ""));
}
}  // namespace

// Each handle or flag is set as its stage of Open succeeds, so when Open throws halfway the
// destructor undoes just the stages that were reached.
struct Window::Impl {
  Engine* engine = nullptr;
  bool sdl = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool imgui = false, imgui_sdl = false, imgui_gl = false;
  std::unique_ptr<GlRenderer> renderer;
  std::unique_ptr<WindowSession> session;
  std::unique_ptr<SdlEventTranslator> translator;
  SceneDraw scene;
  Uint64 last_counter = 0;
  int draw_calls = 0;

  // Takes things down in the reverse order of Open: the renderer and the ImGui backends go while
  // the GL context is still alive, the backends before the ImGui context, and SDL itself last.
  ~Impl() {
    GamepadRumble::Stop();
    renderer.reset();
    if (imgui_gl) ImGui_ImplOpenGL3_Shutdown();
    if (imgui_sdl) ImGui_ImplSDL2_Shutdown();
    if (imgui) ImGui::DestroyContext();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (sdl) SDL_Quit();
  }

  void Open(Engine& e) {
    engine = &e;
    const EngineConfig& cfg = e.config();
    // Stops SDL from making touch events out of the mouse, so one click does not arrive both as
    // mouse and as touch.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // Game controllers are optional: if the first call fails, the second tries again without them.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0 &&
        SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      Fail("SDL does not start");
    sdl = true;
    // SDL falls back to drawing off screen when it reaches no display; a player would get a window
    // nobody sees, so that only happens when asked for (SDL_VIDEODRIVER=offscreen).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (std::string(driver) == "offscreen" || std::string(driver) == "dummy") && !(asked && *asked))
      Fail("no display could be reached (DISPLAY=" + std::string(SDL_getenv("DISPLAY") ? SDL_getenv("DISPLAY") : "") + ")",
           false);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // Smooth edges where the driver offers them; a plain framebuffer otherwise.
    for (int samples : {4, 0}) {
      // SDL reads these attributes when it creates the window, so each attempt sets them first and
      // makes a new window: 4 samples, then none.
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
      SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
      window = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cfg.width,
                                cfg.height, flags);
      if (window) context = SDL_GL_CreateContext(window);
      if (context) break;
      // The pixel format belongs to the window, so a window without a context is of no use to the
      // next attempt. Clearing the pointer keeps the destructor from destroying it a second time.
      if (window) SDL_DestroyWindow(window);
      window = nullptr;
    }
    if (!window || !context) Fail("no OpenGL 3.3 core context");
    SDL_GL_MakeCurrent(window, context);
    // epoxy gives the version as major * 10 + minor, so 3.3 reads as 33 and 3.0 as 30.
    if (epoxy_gl_version() < (epoxy_is_desktop_gl() ? 33 : 30)) Fail("OpenGL 3.3 or OpenGL ES 3.0 is needed");
    SetVsync(true);

    // glGetString returns null on an error, and a std::string must not be built from null.
    auto gl_string = [](GLenum what) {
      const auto* s = reinterpret_cast<const char*>(glGetString(what));
      return std::string(s ? s : "");
    };
    DeviceInfo::SetGraphicsDevice(gl_string(GL_RENDERER), gl_string(GL_VENDOR), gl_string(GL_VERSION));

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    imgui = true;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of ImGui's own is saved
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    ui_draw::WantEverySpriteIcon();
    ui_draw::LoadFonts();
    imgui_sdl = ImGui_ImplSDL2_InitForOpenGL(window, context);
    // The GLSL version line has to suit the kind of context, or the UI's shaders do not compile.
    imgui_gl = ImGui_ImplOpenGL3_Init(epoxy_is_desktop_gl() ? "#version 330 core" : "#version 300 es");
    if (!imgui_sdl || !imgui_gl) Fail("the UI drawing does not start");

    renderer = std::make_unique<GlRenderer>();
    translator = std::make_unique<SdlEventTranslator>(window);
    session = std::make_unique<WindowSession>(e);
    int w = 0, h = 0;
    // With high DPI allowed, the drawable can be larger than the configured size: 540x960 units at
    // a scale of 2 are 1080x1920 pixels. Screen needs the pixels, since the viewport and
    // screenshots use them.
    SDL_GL_GetDrawableSize(window, &w, &h);
    Screen::SetSize(w, h);
    GamepadRumble::Start();
    LogInfo("Window " + std::to_string(w) + "x" + std::to_string(h) + " (" + (driver ? driver : "?") + "), " +
            gl_string(GL_RENDERER) + ", OpenGL " + gl_string(GL_VERSION));
  }

  // An interval of -1 asks for adaptive sync, where a late frame is swapped at once instead of
  // waiting for the next refresh; SDL returns 0 if the driver accepts it.
  void SetVsync(bool on) {
    // Adaptive sync where it exists, else plain.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
  }

  void PollEvents() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      // Runs ahead of the console, so that an event it takes still updates the rumble devices. In
      // SDL2, `which` is a device index when a controller is added but an instance id when it is
      // removed.
      if (ev.type == SDL_CONTROLLERDEVICEADDED) GamepadRumble::DeviceAdded(ev.cdevice.which);
      if (ev.type == SDL_CONTROLLERDEVICEREMOVED) GamepadRumble::DeviceRemoved(ev.cdevice.which);
      if (auto* console = engine->Module<ConsoleOverlay>(); console && console->TakesEvent(ev, window)) continue;
      if (auto we = translator->Translate(ev)) session->Handle(*we);
    }
  }

  void Render() {
    const int w = Screen::width(), h = Screen::height();
    glViewport(0, 0, w, h);
    // glClear obeys the scissor box and the depth mask, so state left by earlier drawing could
    // clear only part of the window or keep the old depth.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    const Camera* cam = Camera::main();
    const Color bg = cam ? cam->backgroundColor : Color(0.08f, 0.09f, 0.11f, 1.f);
    glClearColor(bg.r, bg.g, bg.b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw_calls = 0;
    if (cam) {
      scene.Collect(*cam);
      renderer->Draw(scene, w, h);
      draw_calls += renderer->DrawCalls();
    }
    UiModule* ui = engine->Module<UiModule>();
    const std::vector<UiDrawItem> items = ui ? ui->DrawList() : std::vector<UiDrawItem>{};
    // This has to come before ImGui::NewFrame, which locks the font atlas until the frame ends.
    // The same `items` are drawn below, so the icons checked are the ones used.
    if (ui_draw::WantsNewIcons(items)) {
      // A picture not seen before: the atlas is built again with it, before the frame uses it.
      ui_draw::LoadFonts();
      // Before the first frame the texture is made with the rest of the drawing's GL objects.
      if (ImGui::GetIO().Fonts->TexID) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
      }
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    // The UI works in drawable pixels, whatever the window's units are.
    ImGuiIO& io = ImGui::GetIO();
    // Replaces the size and scale that ImGui_ImplSDL2_NewFrame has just written, so it must stay
    // between that call and ImGui::NewFrame.
    io.DisplaySize = ImVec2(static_cast<float>(w), static_cast<float>(h));
    io.DisplayFramebufferScale = ImVec2(1.f, 1.f);
    ImGui::NewFrame();
    if (ui) ui_draw::Draw(*ui, items, static_cast<float>(h));
    if (auto* console = engine->Module<ConsoleOverlay>()) console->DrawInWindow();
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    ImGui_ImplOpenGL3_RenderDrawData(data);
    // Counts each ImGui command as one draw: 3 scene draws and two lists of 2 and 5 commands give
    // 10.
    for (int i = 0; i < data->CmdListsCount; ++i) draw_calls += data->CmdLists[i]->CmdBuffer.Size;
  }
};

Window::Window() : impl_(std::make_unique<Impl>()) {}

// Both callbacks hold a bare pointer to this window, so they are cleared before impl_ is
// destroyed.
Window::~Window() {
  auto& a = Automation::Get();
  a.window_frame = nullptr;
  a.screenshot = nullptr;
}

std::unique_ptr<Window> Window::Open(Engine& engine) {
  std::unique_ptr<Window> w(new Window());
  w->impl_->Open(engine);
  // The callbacks can keep this pointer because handing on the unique_ptr does not move the window
  // itself. They are set last, after everything they use exists.
  Window* self = w.get();
  auto& a = Automation::Get();
  a.window_frame = [self](Engine&) { return self->Frame(); };
  a.screenshot = [self](const std::string& file, std::string* error) { return self->Screenshot(file, error); };
  return w;
}

bool Window::Frame() {
  Impl& m = *impl_;
  m.PollEvents();
  if (m.session->closed()) return false;
  const Uint64 now = SDL_GetPerformanceCounter();
  // A last_counter of 0 means there is no earlier frame to measure from, so the configured
  // frame_dt is used. Otherwise ticks become seconds: 16,000,000 ticks at 1,000,000,000 per second
  // are 0.016 s.
  const double elapsed = m.last_counter ? static_cast<double>(now - m.last_counter) / static_cast<double>(SDL_GetPerformanceFrequency())
                                        : m.engine->config().frame_dt;
  m.last_counter = now;
  if (m.session->minimised()) {
    // Nothing runs while minimised: sleep until the window has news, and do not count the time.
    SDL_WaitEventTimeout(nullptr, 100);
    m.last_counter = 0;
    return true;
  }
  m.session->Advance(elapsed);
  m.Render();
  SDL_GL_SwapWindow(m.window);
  return true;
}

void Window::Render() { impl_->Render(); }

bool Window::Screenshot(const std::string& file, std::string* error) {
  // Drawn afresh because the back buffer's contents are undefined after a swap.
  impl_->Render();
  RgbaImage img;
  img.width = Screen::width();
  img.height = Screen::height();
  img.pixels.resize(static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4);
  // Rows must come without padding, as the buffer holds exactly width * height * 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.pixels.data());
  // GL's rows run bottom to top, a PNG's top to bottom; the window itself is opaque.
  const size_t row = static_cast<size_t>(img.width) * 4;
  // Swaps rows from the outside in: for a height of 5, row 0 with 4 and 1 with 3, while row 2
  // stays.
  for (int y = 0; y < img.height / 2; ++y)
    std::swap_ranges(img.pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                     img.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     img.pixels.begin() + static_cast<std::ptrdiff_t>((img.height - 1 - y) * row));
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels[i] = 255;
  return WritePng(file, img, error);
}

void Window::SetVsync(bool on) { impl_->SetVsync(on); }
int Window::DrawCalls() const { return impl_->draw_calls; }
WindowSession& Window::session() { return *impl_->session; }

}  // namespace platform
