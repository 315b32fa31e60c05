// ARFrameRenderer: a custom renderer of the AR camera image for one render target. While it is
// enabled it takes over the screen's background: each picture shows the camera image drawn by
// its own material's program (FrameRendererMaterial) with the features its providers switched
// on, in place of the platform's ready-made camera background. Made by ARFrameRendererFactory.
//
// Lifecycle: made → Initialize → AddFeatureProvider (any number) → Enable → UpdateState once per
// frame with the session's frame → Disable / Dispose. Dispose gives the background back; a
// disposed renderer does nothing. Main-thread only; it holds no pointers into the scene except
// its providers, which must outlive it or be disposed with it (their owner disposes both).
//
//   auto renderer = ARFrameRendererFactory::Create(app, RuntimeEnvironment::Simulation, target, 0.1f, 100.0f);
//   renderer->Initialize();
//   renderer->AddFeatureProvider(&depth);
//   renderer->Enable();
//   ... each frame: renderer->UpdateState(*session->currentFrame());
#pragma once

#include <memory>
#include <vector>

#include "arplatform/ar_frame.h"
#include "arplatform/framerenderer/frame_renderer_material.h"
#include "arplatform/framerenderer/render_feature_provider.h"
#include "engine/scene/application.h"

namespace arplatform {

class ARFrameRenderer {
 public:
  ARFrameRenderer(engine::Application& app, ARRenderTarget target, float nearDistance, float farDistance);
  ~ARFrameRenderer();
  ARFrameRenderer(const ARFrameRenderer&) = delete;
  ARFrameRenderer& operator=(const ARFrameRenderer&) = delete;

  // Locked: the renderer keeps the screen orientation it was initialized with; cleared, it
  // follows the screen as it turns.
  bool isOrientationLocked = true;

  void Initialize();
  // Listens to the provider's feature changes; a repeat is ignored.
  void AddFeatureProvider(IRenderFeatureProvider* provider);
  // Frames per second the renderer is made for: the simulated camera's rate.
  int RecommendedFrameRate() const;
  void Enable();
  void Disable();
  // Takes the frame (its camera and timestamp) and lets every provider update the material.
  void UpdateState(const ARFrame& frame);
  void Dispose();

  bool initialized() const { return _initialized; }
  bool enabled() const { return _enabled; }
  bool disposed() const { return _disposed; }
  float nearDistance() const { return _near; }
  float farDistance() const { return _far; }
  const ARRenderTarget& target() const { return _target; }
  FrameRendererMaterial& material() { return _material; }
  int64_t updates() const { return _updates; }
  engine::ScreenOrientation orientation() const { return _orientation; }

  // Called by FrameRendererService when a picture is drawn: the full-screen pass.
  void DrawPass(engine::GpuResources& resources, unsigned cameraImage, const engine::Matrix4x4& projection);

 private:
  void OnFeaturesChanged(const RenderFeatureChange& change);

  engine::Application& _app;
  ARRenderTarget _target;
  float _near, _far;
  FrameRendererMaterial _material;
  std::vector<IRenderFeatureProvider*> _providers;
  engine::SubscriptionSet _providerSubs;
  engine::ScreenOrientation _orientation = engine::ScreenOrientation::Portrait;
  bool _initialized = false, _enabled = false, _disposed = false;
  int64_t _updates = 0;
};

// Makes frame renderers for the environment a session runs in.
class ARFrameRendererFactory {
 public:
  // The simulated platform draws for RuntimeEnvironment::Simulation (and Default, which is it);
  // other environments get none (null). Distances must be finite with 0 < near < far, else
  // std::invalid_argument.
  static std::unique_ptr<ARFrameRenderer> Create(engine::Application& app, RuntimeEnvironment environment,
                                                 ARRenderTarget target, float nearDistance, float farDistance);
};

}  // namespace arplatform
