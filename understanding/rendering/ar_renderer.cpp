/*
 * Keeps a platform frame renderer in step with the AR session. Session creation leads to
 * subscriptions on that session, its run event creates and enables the renderer, and its teardown
 * drops it. RenderFrame, called by the owner, passes the current frame on.
 */
#include "understanding/rendering/ar_renderer.h"

#include "arplatform/ar_session_factory.h"
#include "engine/scene/application.h"

using namespace arplatform;

namespace Korvel::TORVExamples::Rendering {

namespace {

engine::Application& AppOf(engine::Camera* camera) {
  return camera ? camera->app() : *engine::Application::Current();
}

}  // namespace

ARRenderer::ARRenderer(engine::Camera* camera, std::vector<IRenderFeatureProvider*> renderFeatureProviders)
    : _app(AppOf(camera)),
      _camera(camera ? camera : engine::Camera::main(AppOf(camera))),
      _renderFeatureProviders(std::move(renderFeatureProviders)) {
  _sessionCreated = _app.Service<ARSessionFactory>().sessionCreated().Subscribe(
      [this](const std::shared_ptr<ARSession>& s) { OnSessionCreated(s); });
}

ARRenderer::~ARRenderer() { Dispose(); }

void ARRenderer::OnSessionCreated(const std::shared_ptr<ARSession>& session) {
  // Holds a share of the session, which keeps it alive until teardown is reported or this object
  // goes.
  _session = session;
  _deinitialized = session->deinitialized().Subscribe([this](ARSession& s) { OnSessionDeinitialized(s); });
  _ran = session->ran().Subscribe([this](ARSession& s) { OnSessionRan(s); });
}

void ARRenderer::OnSessionRan(ARSession& session) {
  _renderer = CreateRenderer(session.runtimeEnvironment());
  // Without a renderer for this environment the error is logged and RenderFrame keeps doing
  // nothing.
  if (!_renderer) {
    _app.log().Error("Failed to create a renderer for the running platform.");
    return;
  }
  _renderer->Initialize();
  // Providers are added after Initialize and before Enable, so the renderer has them when it is
  // switched on.
  for (IRenderFeatureProvider* provider : _renderFeatureProviders) _renderer->AddFeatureProvider(provider);
  _app.time().vSyncCount(0);
  _app.time().targetFrameRate(_renderer->RecommendedFrameRate());
  _renderer->Enable();
}

std::unique_ptr<ARFrameRenderer> ARRenderer::CreateRenderer(RuntimeEnvironment environment) {
  auto renderer = ARFrameRendererFactory::Create(_app, environment, ARRenderTarget::ForCamera(_camera.get()), 0.1f,
                                                 100.0f);
  if (renderer) renderer->isOrientationLocked = false;
  return renderer;
}

void ARRenderer::RenderFrame() {
  // Calls are allowed at any time: before the session runs, before its first frame and after
  // teardown there is nothing to draw.
  if (!_renderer || !_session) return;
  const ARFrame* frame = _session->currentFrame();
  if (frame == nullptr) return;
  _renderer->UpdateState(*frame);
}

// Only the links to this session are cut. The session-created subscription stays, so a later
// session is followed in the same way.
void ARRenderer::OnSessionDeinitialized(ARSession&) {
  if (_session) {
    _ran.Reset();
    _deinitialized.Reset();
    _session.reset();
  }
  DropRenderer();
}

void ARRenderer::DropRenderer() {
  // Both teardown and Dispose come here, so the renderer may already be gone.
  if (!_renderer) return;
  _renderer->Dispose();
  _renderer.reset();
}

void ARRenderer::Dispose() {
  _sessionCreated.Reset();
  DropRenderer();
}

}  // namespace Korvel::TORVExamples::Rendering
