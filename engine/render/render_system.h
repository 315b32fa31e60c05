// RenderSystem: the renderer and compositor of one device (one Application), bound to the
// process's GraphicsContext. It owns the device's screen framebuffer, at the logical screen size
// of the device's Input::screen() (1080 × 1920 by default).
//
// A screen picture is composed in this order:
//   1. the background, drawn first without a depth test: background geometry when it is set (the
//      room a simulated camera sees, drawn straight into the picture at its own resolution with
//      the camera's look; its depth is cleared afterwards, so it hides nothing, as an image would),
//      else the background image when one is set (magnified bilinearly), otherwise a neutral
//      vertical gradient;
//   2. when an occlusion depth image is set, its depth (metres of real geometry) is written into
//      the depth buffer, so virtual objects behind real surfaces are hidden;
//   3. the virtual objects (MeshRenderers) seen by the main camera, depth-tested;
//   4. the UI: the Dear ImGui draw data of the device's UI layer, in logical screen pixels;
//   5. the debug overlay (the Application's DebugDraw shapes), only while it is switched on.
// A background pass (SetBackgroundPass) replaces steps 1 and 2 while it is set.
//
// When: headless runs draw only when a picture is asked for (CaptureScreen, or RequestPicture for
// the next frame's render step); the desktop window turns on drawEveryFrame.
//
// The UI layer hands its draw data either per frame with SetUIDrawData, or once with SetUISource,
// a function asked for the draw data whenever a picture is drawn (so a screenshot between frames
// shows the current UI). The draw data and its ImGui context must stay alive until the picture is
// drawn; hand over nullptr (or an empty source) before destroying the context.
//
//   auto gfx = GraphicsContext::Create({.headless = true});
//   auto& render = app.Service<RenderSystem>();          // binds GraphicsContext::Instance()
//   render.SetUISource([&] { return UIDrawFrame{ctx, ImGui::GetDrawData()}; });
//   WritePng("shot.png", render.CaptureScreen());
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/matrix4x4.h"
#include "engine/render/mesh_pass.h"
#include "engine/render/render_target.h"
#include "engine/render/render_view.h"
#include "engine/scene/application_service.h"

struct ImGuiContext;
struct ImDrawData;

namespace engine {

class Application;
class Camera;
class GraphicsContext;

struct UIDrawFrame {
  ImGuiContext* context = nullptr;  // its io.Fonts atlas is uploaded and given a TexID
  ImDrawData* drawData = nullptr;
};

struct RenderPassOptions {
  bool clear = true;
  Color clearColor = Color::clear();
  // Set: the pass is a camera picture with this exposure and noise.
  const CameraLook* cameraLook = nullptr;
};

class RenderSystem final : public ApplicationService {
 public:
  explicit RenderSystem(Application& app);
  ~RenderSystem() override;

  // Renders after the other services' render hooks (which may set the background for the frame).
  int order() const override { return 1000; }
  void OnRender() override;
  // A scene load resets the picture: the next scene starts from the plain background, without
  // the previous scene's background image, occlusion depth or lighting.
  void OnSceneUnloading(Scene& scene) override;

  // --- context ---
  void Bind(GraphicsContext& context);
  // The bound context, else the process's live one, else nullptr.
  GraphicsContext* context() const;

  // --- when to draw ---
  bool drawEveryFrame() const { return _drawEveryFrame; }
  void drawEveryFrame(bool value) { _drawEveryFrame = value; }
  // The next render step draws the screen.
  void RequestPicture() { _pictureRequested = true; }
  // True when this frame's render step will draw: UI layers may skip their draw data otherwise.
  bool pictureWanted() const { return _drawEveryFrame || _pictureRequested; }
  // Screen pixels per logical pixel for pictures drawn each frame (the window shows devices
  // smaller than their logical size); CaptureScreen always draws at the full logical size.
  float screenResolutionScale() const { return _resolutionScale; }
  void screenResolutionScale(float scale);

  // A rectangle of the window's own framebuffer, in pixels from its bottom-left corner.
  struct WindowRegion {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const WindowRegion&) const = default;
  };
  // Set: the pictures drawn each frame are composed straight into the window's framebuffer at
  // this rectangle, at its size, instead of into the screen framebuffer (no copy to the window
  // afterwards; the software renderer copies into a window as slowly as it draws a textured
  // layer). CaptureScreen and DrawScreenTarget still draw into the screen framebuffer.
  void windowRegion(std::optional<WindowRegion> region) { _window = region; }
  const std::optional<WindowRegion>& windowRegion() const { return _window; }

  // --- the screen ---
  int screenWidth() const;
  int screenHeight() const;
  // Draws the screen picture now: into the window region when one is set, else into the screen
  // framebuffer at the resolution scale. Throws GraphicsError without a context.
  void DrawScreen();
  // Draws the screen picture now into the screen framebuffer at `scale` of the logical size.
  void DrawScreenTarget(float scale);
  // Draws the screen picture now into `target`, at its size.
  void DrawScreenInto(RenderTarget& target);
  // Draws the screen picture now at the logical size and reads it back (bottom row first).
  Texture2D CaptureScreen();
  // The screen framebuffer as last drawn; nullptr before the first picture drawn into it.
  const RenderTarget* screenTarget() const { return _screen.get(); }
  // Frames in which the screen was drawn (tests and the window's statistics).
  int64_t picturesDrawn() const { return _picturesDrawn; }

  // --- compositor inputs ---
  // `screenToTexture` maps screen uv (0..1, origin bottom-left) to the image's uv.
  void SetBackground(TexturePtr image, const Matrix4x4& screenToTexture = Matrix4x4::identity());
  void SetBackground(std::shared_ptr<RenderTarget> image, const Matrix4x4& screenToTexture = Matrix4x4::identity());
  // The background as geometry: `items` seen from `view` with the camera `look`, drawn as the
  // picture's first layer at the picture's resolution (no image rendered and then magnified).
  void SetBackgroundGeometry(std::span<const DrawItem> items, const RenderView& view, const CameraLook& look);
  bool backgroundGeometrySet() const { return _backgroundGeometry; }
  void ClearBackground();
  Color gradientTop = Color(0.36f, 0.38f, 0.42f);
  Color gradientBottom = Color(0.13f, 0.14f, 0.16f);
  // An RFloat image of metres along the main camera's forward axis; 0 or less means no depth.
  void SetOcclusionDepth(TexturePtr metres, const Matrix4x4& screenToTexture = Matrix4x4::identity());
  void ClearOcclusionDepth();
  bool occlusionDepthSet() const { return _occlusion != nullptr; }
  void SetUIDrawData(ImGuiContext* context, ImDrawData* drawData);
  void SetUISource(std::function<UIDrawFrame()> source) { _uiSource = std::move(source); }
  // A pass that draws the background and any real depth itself in place of steps 1 and 2 (a
  // custom AR frame renderer): it draws into the bound screen framebuffer, given the main
  // camera's projection and the framebuffer's size, and leaves GL's depth state as it found it.
  // A scene load clears it.
  using BackgroundPass = std::function<void(GpuResources& resources, const Matrix4x4& projection, int width, int height)>;
  void SetBackgroundPass(BackgroundPass pass) { _backgroundPass = std::move(pass); }
  void ClearBackgroundPass() { _backgroundPass = nullptr; }
  bool backgroundPassSet() const { return static_cast<bool>(_backgroundPass); }
  bool debugOverlay() const { return _debugOverlay; }
  void debugOverlay(bool value) { _debugOverlay = value; }
  LightSettings& lighting() { return _lighting; }
  // Frame breakdown for benchmarks: with pass timing on, each step of a composed picture is
  // finished (glFinish) and timed, which serialises the driver, and the fragments it wrote are
  // counted (an occlusion query: those that passed the depth test); off by default.
  struct PassTime {
    const char* pass;
    double milliseconds;
    uint64_t fragments;
  };
  void passTiming(bool on) { _passTiming = on; }
  // The steps of the last picture drawn with pass timing on, in the order drawn.
  const std::vector<PassTime>& passTimes() const { return _passTimes; }

  // --- offscreen rendering (the simulated sensors) ---
  std::shared_ptr<RenderTarget> CreateRenderTarget(const RenderTargetDesc& desc);
  // Renders `items` seen from `view` into `target`.
  void Render(RenderTarget& target, const RenderView& view, std::span<const DrawItem> items,
              const RenderPassOptions& options = {});
  // Renders this Application's objects seen by `camera` into `target`.
  void RenderCamera(const Camera& camera, RenderTarget& target, const RenderPassOptions& options = {});
  // The active MeshRenderers of this Application whose object's layer is in `cullingMask`.
  std::vector<DrawItem> CollectDrawItems(uint32_t cullingMask = 0xFFFFFFFFu) const;

 private:
  GraphicsContext& RequireContext() const;
  // Where a picture is composed: a framebuffer and the rectangle of it the picture fills.
  struct Canvas {
    GLuint framebuffer = 0;
    int x = 0, y = 0, width = 1, height = 1;
    bool objectIds = false;
  };
  Canvas ScreenCanvas(float scale);
  void Compose(const Canvas& canvas);
  // Viewport on the canvas, and the scissor that keeps clears inside it.
  void Use(const Canvas& canvas) const;
  void ClearDepth(const Canvas& canvas) const;
  void DrawBackground(GpuResources& resources);
  void DrawBackgroundGeometry(GpuResources& resources, const Canvas& canvas, uint64_t epoch);
  void DrawOcclusion(GpuResources& resources, const Matrix4x4& projection);
  void DrawUI(GpuResources& resources, const Canvas& canvas);

  Application& _app;
  GraphicsContext* _bound = nullptr;
  std::weak_ptr<void> _boundAlive;
  std::unique_ptr<RenderTarget> _screen;
  std::optional<WindowRegion> _window;
  bool _drawEveryFrame = false;
  bool _pictureRequested = false;
  bool _debugOverlay = false;
  bool _passTiming = false;
  std::vector<PassTime> _passTimes;
  float _resolutionScale = 1.0f;
  int64_t _picturesDrawn = 0;
  TexturePtr _backgroundImage;
  std::shared_ptr<RenderTarget> _backgroundTarget;
  Matrix4x4 _backgroundTransform = Matrix4x4::identity();
  bool _backgroundGeometry = false;
  std::vector<DrawItem> _backgroundItems;
  RenderView _backgroundView;
  CameraLook _backgroundLook;
  TexturePtr _occlusion;
  Matrix4x4 _occlusionTransform = Matrix4x4::identity();
  UIDrawFrame _uiFrame;
  std::function<UIDrawFrame()> _uiSource;
  BackgroundPass _backgroundPass;
  LightSettings _lighting;
};

}  // namespace engine
