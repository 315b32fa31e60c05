#include "arplatform/ar_depth_manager.h"

#include <algorithm>

#include "arplatform/ar_camera_background.h"
#include "arplatform/depth/depth_color_map.h"
#include "engine/render/render_system.h"

namespace arplatform {

namespace {
constexpr float kOcclusionToleranceMetres = 0.03f;
constexpr float kOcclusionToleranceShare = 0.03f;  // of the distance
}  // namespace

void ARDepthManager::Wire() {
  _follower.onSessionChanged = [this](ARSession* previous, ARSession* next) {
    if (previous && previous->state() != ARSessionState::Disposed) previous->ReleaseFeature(ARFeature::Depth);
    if (next) next->RequestFeature(ARFeature::Depth);
    _processor.Clear();
  };
  _follower.onFrame = [this](ARSession&, const ARFrame& frame) { OnFrame(frame); };
}

void ARDepthManager::OnEnable() {
  Wire();
  _follower.Start(app());
}

void ARDepthManager::OnDisable() {
  _follower.Stop();
  ClearOutputs();
}

void ARDepthManager::ToggleDebugVisualization(bool on) {
  _debugView = on;
  if (!on) {
    if (auto* background = app().FindService<ARCameraBackground>()) background->ClearDebugImage();
  } else {
    ApplyDebugView();
  }
}

void ARDepthManager::OnFrame(const ARFrame& frame) {
  bool fresh = _processor.ProcessFrame(frame);
  if (_processor.buffer()) {
    ApplyOcclusion();
    ApplyDebugView();
  }
  if (!fresh) return;
  const DepthBuffer& buffer = *_processor.buffer();
  if (!_hadBuffer) {
    _hadBuffer = true;
    _initialized.Invoke(buffer);
  }
  _updated.Invoke(buffer);
}

void ARDepthManager::ApplyOcclusion() {
  auto* render = app().FindService<engine::RenderSystem>();
  if (render == nullptr) return;
  if (occlusionTechnique == OcclusionTechnique::None) {
    if (render->occlusionDepthSet()) render->ClearOcclusionDepth();
    return;
  }
  if (!render->pictureWanted()) return;
  // The raw buffer with the sampler transform: the compositor samples it per screen pixel.
  _processor.CopyToTextureRFloat(_occlusionTexture);
  // Real surfaces hide what lies clearly behind them: the measured depth pushed back by a
  // tolerance, so content laid on a surface (mesh blocks, a cube resting on the floor) is not cut
  // into stripes by the buffer's coarse, interpolated depth.
  for (float& metres : _occlusionTexture->values()) metres += kOcclusionToleranceMetres + metres * kOcclusionToleranceShare;
  _occlusionTexture->Apply();
  // DepthBuffer tests against each depth pixel as it is; ScreenSpaceMesh (and Automatic) against
  // the surface through the pixel centres, linear between them, as a mesh over the buffer would.
  _occlusionTexture->filterMode = occlusionTechnique == OcclusionTechnique::DepthBuffer ? engine::FilterMode::Point
                                                                                        : engine::FilterMode::Bilinear;
  render->SetOcclusionDepth(_occlusionTexture, _processor.samplerTransform());
}

void ARDepthManager::ApplyDebugView() {
  if (!_debugView || !_processor.buffer()) return;
  auto& background = app().Service<ARCameraBackground>();
  if (_debugSource.lock() == _processor.buffer()) {
    background.SetDebugImage(_debugTexture, _processor.samplerTransform());
    return;
  }
  _debugSource = _processor.buffer();
  const auto& values = _processor.buffer()->values();
  const int w = _processor.buffer()->width(), h = _processor.buffer()->height();
  if (!_debugTexture || _debugTexture->width() != w || _debugTexture->height() != h)
    _debugTexture = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGBA8);
  auto& rgba = _debugTexture->rgba();
  for (size_t i = 0; i < values.size(); ++i) {
    engine::Color c = DepthColor(values[i]);
    uint32_t packed = c.ToRGBA8();
    rgba[i * 4] = packed & 0xFF, rgba[i * 4 + 1] = (packed >> 8) & 0xFF, rgba[i * 4 + 2] = (packed >> 16) & 0xFF;
    rgba[i * 4 + 3] = 255;
  }
  _debugTexture->Apply();
  background.SetDebugImage(_debugTexture, _processor.samplerTransform());
}

void ARDepthManager::ClearOutputs() {
  if (auto* render = app().FindService<engine::RenderSystem>(); render && render->occlusionDepthSet())
    render->ClearOcclusionDepth();
  if (auto* background = app().FindService<ARCameraBackground>()) background->ClearDebugImage();
  _processor.Clear();
  _debugSource.reset();
}

}  // namespace arplatform
