/*
 * Runs the life of a custom camera-background renderer and passes the drawing on to its material.
 * Providers reach the material in two ways: their change events switch shader keywords, and
 * UpdateState asks each in turn to set its properties. Enable registers the renderer with the
 * frame renderer service, which calls DrawPass for each picture. Initialize must come before
 * Enable and UpdateState, which otherwise do nothing, and Dispose is final.
 */
#include "arplatform/framerenderer/ar_frame_renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "arplatform/framerenderer/frame_renderer_service.h"

namespace arplatform {

ARFrameRenderer::ARFrameRenderer(engine::Application& app, ARRenderTarget target, float nearDistance,
                                 float farDistance)
    : _app(app), _target(std::move(target)), _near(nearDistance), _far(farDistance) {}

ARFrameRenderer::~ARFrameRenderer() { Dispose(); }

void ARFrameRenderer::Initialize() {
  if (_disposed) return;
  _orientation = _app.input().screen().orientation;
  _initialized = true;
}

void ARFrameRenderer::AddFeatureProvider(IRenderFeatureProvider* provider) {
  if (_disposed || provider == nullptr) return;
  // A second subscription to the same provider would handle each change twice.
  if (std::find(_providers.begin(), _providers.end(), provider) != _providers.end()) return;
  _providers.push_back(provider);
  _providerSubs.Add(provider->ActiveFeaturesChanged().Subscribe(
      [this](const RenderFeatureChange& change) { OnFeaturesChanged(change); }));
}

void ARFrameRenderer::OnFeaturesChanged(const RenderFeatureChange& change) {
  // Disabling goes first, so a name in both lists ends up enabled.
  for (const auto& name : change.disabled) _material.DisableKeyword(name);
  for (const auto& name : change.enabled) _material.EnableKeyword(name);
}

int ARFrameRenderer::RecommendedFrameRate() const { return 60; }

void ARFrameRenderer::Enable() {
  // Calls made too early are dropped, not remembered: Enable has to be repeated after Initialize.
  if (_disposed || !_initialized || _enabled) return;
  _enabled = true;
  _app.Service<FrameRendererService>().Register(this);
}

void ARFrameRenderer::Disable() {
  if (!_enabled) return;
  _enabled = false;
  // Looks the service up and accepts that there may be none, as this also runs from the
  // destructor.
  if (auto* service = _app.FindService<FrameRendererService>()) service->Unregister(this);
}

void ARFrameRenderer::UpdateState(const ARFrame&) {
  if (_disposed || !_initialized) return;
  // While locked, the orientation read in Initialize stays, even if the screen turns.
  if (!isOrientationLocked) _orientation = _app.input().screen().orientation;
  // Providers run in the order they were added, so a later one wins when two set the same
  // property. This happens while disabled too, which keeps the material current for the next
  // Enable.
  for (IRenderFeatureProvider* provider : _providers) provider->UpdateRenderState(_material);
  ++_updates;
}

void ARFrameRenderer::DrawPass(engine::GpuResources& resources, unsigned cameraImage,
                               const engine::Matrix4x4& projection) {
  if (!_enabled) return;
  _material.Draw(resources, cameraImage, projection);
}

void ARFrameRenderer::Dispose() {
  if (_disposed) return;
  // Unregistering comes first, so the service cannot ask for a picture from a renderer being taken
  // apart. The subscriptions capture this and must end before the object does.
  Disable();
  _providerSubs.Clear();
  _providers.clear();
  _material.ReleasePrograms();
  _disposed = true;
}

std::unique_ptr<ARFrameRenderer> ARFrameRendererFactory::Create(engine::Application& app,
                                                                RuntimeEnvironment environment,
                                                                ARRenderTarget target, float nearDistance,
                                                                float farDistance) {
  // Distances are checked before the environment, so bad ones throw even where the answer would be
  // null. Equal distances such as 1 and 1 are refused too.
  if (!std::isfinite(nearDistance) || !std::isfinite(farDistance) || nearDistance <= 0.0f ||
      farDistance <= nearDistance)
    throw std::invalid_argument("A frame renderer needs finite clipping distances with 0 < near < far");
  if (environment != RuntimeEnvironment::Simulation && environment != RuntimeEnvironment::Default) return nullptr;
  return std::make_unique<ARFrameRenderer>(app, std::move(target), nearDistance, farDistance);
}

}  // namespace arplatform
