/*
 * Passes depth from the platform's stream to the frame renderer. Stream updates refresh the stored
 * transform and, on key frames, the texture; UpdateRenderState later copies both into the
 * material. Feature switches travel separately, as events to whoever subscribed.
 */
#include "understanding/rendering/ar_depth_renderer.h"

#include "engine/scene/application.h"

using namespace arplatform;

namespace Korvel::TORVExamples::Rendering {

ARDepthRenderer::ARDepthRenderer(engine::Camera* camera, InterpolationMode mode)
    : _features{"DEPTH_DEBUG", "DEPTH_ZWRITE"} {
  // With no camera given, there must be a current application to find the main camera in.
  engine::Application& app = camera ? camera->app() : *engine::Application::Current();
  if (camera == nullptr) camera = engine::Camera::main(app);
  _renderTarget = ARRenderTarget::ForCamera(camera);
  _depthBufferProcessor = std::make_unique<RenderTargetDepthProcessor>(app, _renderTarget, mode);
  _streamUpdated = _depthBufferProcessor->awarenessStreamUpdated().Subscribe(
      [this](const DepthBufferProcessor::StreamUpdate& u) { OnAwarenessStreamUpdated(u); });
}

ARDepthRenderer::~ARDepthRenderer() { Dispose(); }

void ARDepthRenderer::OnAwarenessStreamUpdated(const DepthBufferProcessor::StreamUpdate& update) {
  // Stored before the key-frame test: between key frames the old texture is still used, but with
  // the newest transform.
  _depthTransform = update.samplerTransform;
  if (!update.isKeyFrame) return;
  _depthBufferProcessor->processor().CopyToTextureRFloat(_depthTexture);
  if (_depthTexture) _depthTexture->filterMode = engine::FilterMode::Point;
}

void ARDepthRenderer::UpdateRenderState(FrameRendererMaterial& material) {
  material.SetTexture(ShaderPropertyBindings::DepthTexture, _depthTexture);
  material.SetMatrix(ShaderPropertyBindings::DepthTransform, _depthTransform);
  material.SetFloat(ShaderPropertyBindings::DepthScaleMin, 0.0f);
  material.SetFloat(ShaderPropertyBindings::DepthScaleMax, 1.0f);
}

void ARDepthRenderer::SetOcclusionEnabled(bool on) {
  // Both features go into one side of the change, so they switch together.
  RenderFeatureChange change;
  (on ? change.enabled : change.disabled) = _features;
  if (_activeFeaturesChanged.SubscriberCount() == 0) return;
  _activeFeaturesChanged.Invoke(change);
}

void ARDepthRenderer::Dispose() {
  // The destructor calls Dispose again after the owner's own call, and the guard makes that second
  // call do nothing.
  if (_disposed) return;
  _disposed = true;
  if (_activeFeaturesChanged.SubscriberCount() != 0) _activeFeaturesChanged.Invoke({{}, _features});
  _depthTexture.reset();
  _streamUpdated.Reset();
  _depthBufferProcessor->Dispose();
}

}  // namespace Korvel::TORVExamples::Rendering
