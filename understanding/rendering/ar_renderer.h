// ARRenderer: follows the AR session's life and owns the platform's frame renderer for the
// environment the session runs in, to which it adds its render feature providers. The frame
// renderer is made when the session runs (at once when it already runs) and dropped when the
// session is torn down or this object is disposed. A plain object: its owner calls Dispose.
#pragma once

#include <memory>
#include <vector>

#include "arplatform/ar_session.h"
#include "arplatform/framerenderer/ar_frame_renderer.h"
#include "engine/render/camera.h"

namespace Korvel::TORVExamples::Rendering {

class ARRenderer {
 public:
  // `camera` null: the main camera.
  ARRenderer(engine::Camera* camera, std::vector<arplatform::IRenderFeatureProvider*> renderFeatureProviders);
  ~ARRenderer();
  ARRenderer(const ARRenderer&) = delete;
  ARRenderer& operator=(const ARRenderer&) = delete;

  void RenderFrame();
  void Dispose();

  arplatform::ARFrameRenderer* renderer() const { return _renderer.get(); }
  arplatform::ARSession* session() const { return _session.get(); }

 private:
  void OnSessionCreated(const std::shared_ptr<arplatform::ARSession>& session);
  void OnSessionRan(arplatform::ARSession& session);
  void OnSessionDeinitialized(arplatform::ARSession& session);
  std::unique_ptr<arplatform::ARFrameRenderer> CreateRenderer(arplatform::RuntimeEnvironment environment);
  void DropRenderer();

  engine::Application& _app;
  engine::Ref<engine::Camera> _camera;
  std::vector<arplatform::IRenderFeatureProvider*> _renderFeatureProviders;
  std::shared_ptr<arplatform::ARSession> _session;
  std::unique_ptr<arplatform::ARFrameRenderer> _renderer;
  engine::Subscription _sessionCreated;
  engine::Subscription _ran, _deinitialized;
};

}  // namespace Korvel::TORVExamples::Rendering
