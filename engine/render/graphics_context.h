// The process's OpenGL 3.3 core context, made through SDL2 and shared by every device (every
// Application) of the process. Headless contexts use SDL's offscreen video driver, which reaches
// Mesa's software renderer (llvmpipe) through EGL, so they need neither a display nor a GPU; a
// window context draws into an SDL window that the desktop window module shows.
//
// Lifetime: at most one context lives in a process at a time (SDL's video state is global).
// Create it before the devices' RenderSystems render and destroy it after them; GL objects that
// outlive it (render targets, a RenderSystem) notice and release nothing. All rendering happens on
// the thread that created the context.
//
//   auto gfx = engine::GraphicsContext::Create({.headless = true});
//   app.Service<engine::RenderSystem>().Bind(*gfx);   // optional: binds Instance() by default
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

struct SDL_Window;

namespace engine {

class GpuResources;

// No usable OpenGL, no reachable display, or a GL object that could not be made.
class GraphicsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GraphicsContextOptions {
  // Headless: SDL's offscreen driver and Mesa's software renderer (forced through
  // LIBGL_ALWAYS_SOFTWARE unless the environment sets it), so pictures match on every machine.
  bool headless = true;
  std::string windowTitle = "TORV Examples";
  int windowWidth = 960;
  int windowHeight = 960;
  bool resizable = true;
  // Vertical sync for window contexts where the driver offers it.
  bool vsync = true;
};

class GraphicsContext {
 public:
  // Throws GraphicsError with a message naming what is missing (display, OpenGL 3.3 core).
  static std::unique_ptr<GraphicsContext> Create(const GraphicsContextOptions& options = {});
  // The live context of the process, or nullptr.
  static GraphicsContext* Instance();

  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  bool headless() const { return _headless; }
  SDL_Window* window() const { return _window; }
  // Size of the window's default framebuffer in pixels (differs from the window size on HiDPI).
  void GetDrawableSize(int& width, int& height) const;
  void SwapWindow();
  bool vsyncActive() const { return _vsync; }
  // GL_RENDERER and GL_VERSION strings, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)".
  const std::string& rendererName() const { return _renderer; }
  const std::string& glVersion() const { return _version; }
  // SDL's video driver in use ("offscreen", "x11", "wayland", ...).
  const std::string& videoDriver() const { return _driver; }

  // Shaders and the GPU copies of meshes and textures, shared by all devices.
  GpuResources& resources() { return *_resources; }
  // Expires when the context is destroyed; GL objects check it before releasing themselves.
  std::weak_ptr<void> aliveToken() const { return _alive; }

 private:
  GraphicsContext() = default;
  void Open(const GraphicsContextOptions& options);

  bool _headless = true;
  bool _sdlVideo = false;
  bool _vsync = false;
  SDL_Window* _window = nullptr;
  void* _glContext = nullptr;
  std::string _renderer;
  std::string _version;
  std::string _driver;
  std::unique_ptr<GpuResources> _resources;
  std::shared_ptr<void> _alive;
};

}  // namespace engine
