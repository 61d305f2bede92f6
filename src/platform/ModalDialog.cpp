#include "platform/ModalDialog.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>

#include "platform/AppWindow.h"
#include "platform/DialogPacer.h"
#include "platform/PlatformReport.h"
#include "platform/QuitSignal.h"
#include "platform/input/InputScriptPlayer.h"

namespace {

constexpr const char* kSource = "engine\\ModalDialog";

class SdlDialogFrame final : public ModalDialogFrame {
 public:
  explicit SdlDialogFrame(SDL_Window* window) : m_window(window) {}
  void SetTitle(const std::string& title) override {
    SDL_SetWindowTitle(m_window, title.c_str());
    pageOpened = true;
  }
  void SetSize(int width, int height) override {
    SDL_SetWindowSize(m_window, width, height);
    SDL_SetWindowPosition(m_window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    pageOpened = true;
  }
  bool CloseRequested() const override { return closeRequested; }

  bool closeRequested = false;
  // A page was opened (the dialog itself, or a second page): its first
  // control takes the focus, shown as a system dialog shows its default button.
  bool pageOpened = true;

 private:
  SDL_Window* m_window;
};

// Owns everything one dialog run creates, released in reverse order.
struct DialogResources {
  // The context current before the dialog (the game's window, when a message
  // comes while it is open), made current again at the end.
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  bool video = false;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  ImGuiContext* imgui = nullptr;
  bool sdlBackend = false;
  bool glBackend = false;

  ~DialogResources() {
    if (glBackend) {
      ImGui_ImplOpenGL3_Shutdown();
    }
    if (sdlBackend) {
      ImGui_ImplSDL2_Shutdown();
    }
    if (imgui) {
      ImGui::DestroyContext(imgui);
    }
    if (context) {
      SDL_GL_DeleteContext(context);
    }
    if (window) {
      SDL_DestroyWindow(window);
    }
    if (previousContext) {
      SDL_GL_MakeCurrent(previousWindow, previousContext);
    }
    if (video) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
  }
};

bool Fail(int line, const char* call) {
  ReportPlatformFailure(kSource, line, call, SDL_GetError());
  return false;
}

bool Open(DialogResources& r, const std::string& title, int width, int height) {
  // A dialog on a driver that shows nothing would wait for ever.
  std::string problem;
  if (!AppWindow::StartVideo(&problem)) {
    ReportPlatformFailure(kSource, __LINE__, "SDL_InitSubSystem", problem.c_str());
    return false;
  }
  r.video = true;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  r.window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (!r.window) {
    return Fail(__LINE__, "SDL_CreateWindow");
  }
  r.context = SDL_GL_CreateContext(r.window);
  if (!r.context) {
    return Fail(__LINE__, "SDL_GL_CreateContext");
  }
  SDL_GL_MakeCurrent(r.window, r.context);
  SDL_GL_SetSwapInterval(1);
  IMGUI_CHECKVERSION();
  r.imgui = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // the dialogs keep no layout file
  ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  ImGui::StyleColorsClassic();
  r.sdlBackend = ImGui_ImplSDL2_InitForOpenGL(r.window, r.context);
  if (!r.sdlBackend) {
    return Fail(__LINE__, "ImGui_ImplSDL2_InitForOpenGL");
  }
  r.glBackend = ImGui_ImplOpenGL3_Init("#version 330 core");
  if (!r.glBackend) {
    return Fail(__LINE__, "ImGui_ImplOpenGL3_Init");
  }
  return true;
}

// Tab and Shift+Tab move the focus as the arrow keys do (this ImGui moves it
// with Tab only between text fields). They reach ImGui as navigation input,
// not as arrow keys, which a hovered track bar would take as a step.
// Answers +1 (next), -1 (previous) or 0 for an event that is no Tab press;
// Tab events never reach ImGui.
int TabMove(const SDL_Event& event, bool* isTab) {
  *isTab = (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
           event.key.keysym.scancode == SDL_SCANCODE_TAB;
  if (!*isTab || event.type != SDL_KEYDOWN) {
    return 0;
  }
  return (event.key.keysym.mod & KMOD_SHIFT) != 0 ? -1 : 1;
}

// The display's refresh rate, 0 when unknown.
int RefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) {
    return 0;
  }
  return mode.refresh_rate;
}

// Focuses the window's first control with its highlight shown, once ImGui
// has made the dialog its navigation window; false until then.
bool FocusFirstControl() {
  ImGuiContext& context = *GImGui;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (context.NavWindow != window) {
    return false;
  }
  ImGui::NavInitWindow(window, true);
  context.NavDisableHighlight = false;
  return true;
}

// Sleeps until the pacer lets the next frame be drawn. A quit signal is no
// event, so an idle wait looks at it every few milliseconds.
void WaitForNextFrame(DialogPacer& pacer) {
  constexpr int kSignalCheckMs = 50;
  for (int wait; (wait = pacer.WaitMs(SDL_GetTicks())) > 0;) {
    if (pacer.IsSettling()) {
      SDL_Delay(static_cast<Uint32>(wait));
      return;
    }
    if (QuitSignalled()) {
      return;
    }
    if (SDL_WaitEventTimeout(nullptr, std::min(wait, kSignalCheckMs)) != 0) {
      pacer.Wake();
    }
  }
}

// Takes the next event for this frame. This ImGui sees a key only as held or
// not at each frame, so a release that would share a frame with its press
// (a quick tap between two paced frames) waits for the next frame.
// *keyWentDown starts false in each frame.
bool NextEventOfThisFrame(SDL_Event* event, bool* keyWentDown) {
  SDL_PumpEvents();
  if (SDL_PeepEvents(event, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0 ||
      (event->type == SDL_KEYUP && *keyWentDown)) {
    return false;
  }
  SDL_PeepEvents(event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
  *keyWentDown = *keyWentDown || event->type == SDL_KEYDOWN;
  return true;
}

// This ImGui reads the pointer from SDL's record of the mouse, which the
// events of an input script do not change: the script's own record stands in.
void TakeScriptPointer(const InputScriptPlayer& script) {
  ImGuiIO& io = ImGui::GetIO();
  int x = 0, y = 0;
  script.GetPointer(&x, &y);
  io.MousePos = ImVec2(float(x), float(y));
  constexpr uint8_t kButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  for (size_t i = 0; i < std::size(kButtons); ++i) {
    io.MouseDown[i] = io.MouseDown[i] || (script.Buttons() & SDL_BUTTON(kButtons[i])) != 0;
  }
}

}  // namespace

bool DialogButton(const char* label, float width) {
  const bool clicked = ImGui::Button(label, ImVec2(width, 0));
  const ImGuiIO& io = ImGui::GetIO();
  const bool enter = ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_Enter], false) ||
                     ImGui::IsKeyPressed(io.KeyMap[ImGuiKey_KeyPadEnter], false);
  return clicked || (enter && ImGui::IsItemFocused());
}

ModalDialogEnd RunModalDialog(const std::string& title, int width, int height,
                              const std::function<bool(ModalDialogFrame&)>& drawFrame) {
  DialogResources r;
  if (!Open(r, title, width, height)) {
    return ModalDialogEnd::kFailed;
  }
  SdlDialogFrame frame(r.window);
  DialogPacer pacer(RefreshRate(r.window));
  InputScriptPlayer* script = InputScriptPlayer::Playing();
  for (;;) {
    // A test's input counts frames: they follow one another while it waits.
    if (script && script->HasDialogLinesLeft()) {
      pacer.Wake();
    }
    WaitForNextFrame(pacer);
    if (script) {
      script->PlayDialogFrame(r.window);
    }
    frame.closeRequested = QuitSignalled();
    int tabMove = 0;
    SDL_Event event;
    bool keyWentDown = false;
    while (NextEventOfThisFrame(&event, &keyWentDown)) {
      pacer.Wake();
      if (event.type == SDL_KEYDOWN && event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
        frame.closeRequested = true;
      }
      bool isTab = false;
      if (const int move = TabMove(event, &isTab); move != 0) {
        tabMove = move;
      }
      if (isTab) {
        continue;
      }
      ImGui_ImplSDL2_ProcessEvent(&event);
      // Closing the game's window behind a message closes the message too.
      if (event.type == SDL_QUIT ||
          (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
        frame.closeRequested = true;
      }
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    if (script) {
      TakeScriptPointer(*script);
    }
    if (tabMove != 0) {
      ImGui::GetIO().NavInputs[tabMove > 0 ? ImGuiNavInput_KeyDown_ : ImGuiNavInput_KeyUp_] = 1.0f;
    }
    ImGui::NewFrame();
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin(
        "##dialog", nullptr,
        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    if (frame.pageOpened && FocusFirstControl()) {
      frame.pageOpened = false;
      pacer.Wake();
    }
    const bool keepGoing = drawFrame(frame);
    ImGui::End();
    ImGui::Render();
    glViewport(0, 0, static_cast<int>(io.DisplaySize.x), static_cast<int>(io.DisplaySize.y));
    glClearColor(0.83f, 0.82f, 0.78f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(r.window);
    pacer.FrameDrawn(SDL_GetTicks());
    if (!keepGoing) {
      return ModalDialogEnd::kEnded;
    }
  }
}
