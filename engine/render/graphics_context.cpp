/*
 * Opens SDL video, a window and an OpenGL 3.3 core context, then builds the shared GPU resources
 * on top. Create publishes the instance only once every stage of Open has succeeded; a failure
 * throws, and the destructor undoes whatever stages were reached. Teardown runs in reverse, with
 * the GL objects going while their context is still current.
 */
#include "engine/render/graphics_context.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/render/gl.h"
#include "engine/render/gpu_resources.h"

namespace engine {

namespace {

// Does not own the context: the unique_ptr from Create does, and the destructor clears this
// pointer.
GraphicsContext* g_instance = nullptr;

// A variable set to an empty string counts as unset.
const char* EnvOrNull(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && v[0] != '\0' ? v : nullptr;
}

// Opens SDL's video subsystem with one named driver; false (SDL's error set) when it fails.
bool OpenVideo(const char* driver) {
  // Override priority is needed for the hint to win over an SDL_VIDEODRIVER set in the
  // environment.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_OVERRIDE);
  return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Window contexts need a real display; SDL's own fallback would quietly pick an offscreen driver.
void OpenDisplay() {
  // An explicit choice is final: if that driver fails, no other is tried.
  if (const char* chosen = EnvOrNull("SDL_VIDEODRIVER")) {
    if (std::strcmp(chosen, "offscreen") == 0 || std::strcmp(chosen, "dummy") == 0)
      throw GraphicsError(std::string("No display is reachable: SDL_VIDEODRIVER is '") + chosen +
                          "', which has no screen to open a window on");
    if (!OpenVideo(chosen))
      throw GraphicsError(std::string("No display is reachable: SDL's '") + chosen +
                          "' video driver failed: " + SDL_GetError());
    return;
  }
  const char* wayland = EnvOrNull("WAYLAND_DISPLAY");
  const char* x11 = EnvOrNull("DISPLAY");
  if (wayland == nullptr && x11 == nullptr)
    throw GraphicsError(
        "No display is reachable: neither DISPLAY nor WAYLAND_DISPLAY is set (run headless, or start the window "
        "under an X server, for example with xvfb-run)");
  std::string failures;
  // Wayland is tried first and X11 second when both are set. Each failure is kept, so the final
  // error names every driver that was attempted.
  if (wayland != nullptr) {
    if (OpenVideo("wayland")) return;
    failures += std::string("wayland (") + wayland + "): " + SDL_GetError();
  }
  if (x11 != nullptr) {
    if (OpenVideo("x11")) return;
    if (!failures.empty()) failures += "; ";
    failures += std::string("x11 (DISPLAY=") + x11 + "): " + SDL_GetError();
  }
  throw GraphicsError("No display is reachable: " + failures);
}

}  // namespace

GraphicsContext* GraphicsContext::Instance() { return g_instance; }

std::unique_ptr<GraphicsContext> GraphicsContext::Create(const GraphicsContextOptions& options) {
  if (g_instance != nullptr)
    throw GraphicsError("A GraphicsContext already exists in this process; share it between devices");
  // The constructor is private, so std::make_unique cannot reach it.
  std::unique_ptr<GraphicsContext> context(new GraphicsContext());
  context->Open(options);
  g_instance = context.get();
  return context;
}

void GraphicsContext::Open(const GraphicsContextOptions& options) {
  _headless = options.headless;
  if (_headless) {
    // The last argument 0 keeps a value the user has already set. It has to be in the environment
    // before the GL driver loads.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    if (!OpenVideo("offscreen"))
      throw GraphicsError(std::string("No usable OpenGL: SDL's offscreen video driver failed: ") + SDL_GetError());
  } else {
    OpenDisplay();
  }
  // Set only after the video subsystem has opened, so the destructor quits it exactly when this
  // context started it.
  _sdlVideo = true;
  _driver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "";

  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

  Uint32 flags = SDL_WINDOW_OPENGL;
  if (_headless) {
    flags |= SDL_WINDOW_HIDDEN;
  } else {
    flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  }
  // The headless window is hidden, so a token size is enough. Visible windows are at least 64 on
  // each side: a request for 10 x 500 opens at 64 x 500.
  int w = _headless ? 16 : std::max(64, options.windowWidth);
  int h = _headless ? 16 : std::max(64, options.windowHeight);
  _window = SDL_CreateWindow(options.windowTitle.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (_window == nullptr) {
    throw GraphicsError("No usable OpenGL: SDL could not create an OpenGL window on the '" + _driver +
                        "' video driver: " + SDL_GetError());
  }
  _glContext = SDL_GL_CreateContext(_window);
  if (_glContext == nullptr)
    throw GraphicsError(std::string("No usable OpenGL: could not create an OpenGL 3.3 core context (") +
                        SDL_GetError() +
                        "); headless runs need Mesa's software renderer (libgl1-mesa-dri, libegl-mesa0)");
  SDL_GL_MakeCurrent(_window, _glContext);
  const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  _renderer = renderer != nullptr ? renderer : "unknown";
  _version = version != nullptr ? version : "unknown";
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  // Joins the two numbers for one comparison: 3.2 gives 32 and is refused, 3.3 gives 33 and 4.6
  // gives 46.
  if (major * 10 + minor < 33)
    throw GraphicsError("No usable OpenGL: the driver offers OpenGL " + _version + " (" + _renderer +
                        "), and OpenGL 3.3 core is needed");
  if (!_headless && options.vsync) {
    // Adaptive sync first, then plain vertical sync; without either the window paces itself.
    _vsync = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
  } else {
    SDL_GL_SetSwapInterval(0);
  }
  // Compiles shaders and creates GL objects, so it needs the context made current above. A
  // GraphicsError thrown here also passes out through Create.
  _resources = std::make_unique<GpuResources>();
  // Only the lifetime of this pointer matters; the integer is never read.
  _alive = std::make_shared<int>(0);
}

GraphicsContext::~GraphicsContext() {
  if (g_instance == this) g_instance = nullptr;
  // Expires the token first, so GL objects that outlive the context see that it is gone and leave
  // their names alone.
  _alive.reset();
  if (_glContext != nullptr) {
    SDL_GL_MakeCurrent(_window, static_cast<SDL_GLContext>(_glContext));
    // Deleting programs, buffers and textures needs a current context, so this comes after
    // MakeCurrent and before the context is deleted.
    _resources.reset();
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_glContext));
  }
  if (_window != nullptr) SDL_DestroyWindow(_window);
  if (_sdlVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  _glContext = nullptr;
  _window = nullptr;
  _sdlVideo = false;
  // Shuts SDL down completely only if no other subsystem is still in use elsewhere in the process.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

void GraphicsContext::GetDrawableSize(int& width, int& height) const {
  // Without a window both sizes come back as 0.
  width = height = 0;
  if (_window != nullptr) SDL_GL_GetDrawableSize(_window, &width, &height);
}

void GraphicsContext::SwapWindow() {
  if (_window != nullptr) SDL_GL_SwapWindow(_window);
}

}  // namespace engine
