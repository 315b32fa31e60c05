/*
 * Runs an AR session with depth enabled and draws it on demand through its own renderer pair. The
 * session starts with the component, while the renderers exist only between the start and stop
 * calls; LateUpdate draws while they do.
 */
#include "understanding/rendering/rendering_demo.h"

#include "arplatform/ar_session_factory.h"
#include "engine/render/camera.h"

using namespace arplatform;

namespace Korvel::TORVExamples::Rendering {

void RenderingDemo::Start() { StartARSession(); }

void RenderingDemo::StartARSession() {
  _arSession = app().Service<ARSessionFactory>().Create();
  ARWorldTrackingConfiguration configuration;
  configuration.isDepthEnabled = true;
  configuration.depthTargetFrameRate = 30;
  configuration.worldAlignment = WorldAlignment::Gravity;
  _arSession->Run(configuration);
}

void RenderingDemo::StartRendering() {
  engine::Camera* camera = engine::Camera::main(app());
  // Made first because the AR renderer takes a pointer to it. Repeated calls keep existing objects
  // and just reapply the depth setting.
  if (!_arDepthRenderer) _arDepthRenderer = std::make_unique<ARDepthRenderer>(camera, InterpolationMode::Smooth);
  if (!_arRenderer)
    _arRenderer = std::make_unique<ARRenderer>(camera, std::vector<IRenderFeatureProvider*>{_arDepthRenderer.get()});
  _arDepthRenderer->SetOcclusionEnabled(_renderDepth);
}

std::string RenderingDemo::ToggleDepthRendering() {
  _renderDepth = !_renderDepth;
  // While rendering is stopped only the flag changes, and the next StartRendering applies it.
  if (_arRenderer) StartRendering();
  return _renderDepth ? "Hide Depth" : "Show Depth";
}

void RenderingDemo::StopRendering() {
  if (_arDepthRenderer) {
    _arDepthRenderer->Dispose();
    _arDepthRenderer.reset();
  }
  if (_arRenderer) {
    _arRenderer->Dispose();
    _arRenderer.reset();
  }
}

void RenderingDemo::LateUpdate() {
  if (_arRenderer) _arRenderer->RenderFrame();
}

void RenderingDemo::OnDestroy() {
  // Rendering stops before the session it draws from is disposed.
  StopRendering();
  if (_arSession) {
    _arSession->Dispose();
    _arSession.reset();
  }
}

}  // namespace Korvel::TORVExamples::Rendering
