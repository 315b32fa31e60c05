/*
 * Keeps a cube ahead of the camera by running AdjustDepth both when the slider changes and on
 * every Update, so the cube follows camera movement even if the slider rests. Pinning makes
 * AdjustDepth return early, which freezes the cube's position and leaves the depth text alone,
 * while its spin goes on.
 */
#include "understanding/depth/depth_mesh_occlusion_example_manager.h"

#include "engine/core/format.h"
#include "engine/scene/application.h"

using namespace engine;

namespace Korvel::TORVExamples {

void DepthMeshOcclusionExampleManager::Awake() {
  if (_depthSlider) _sliderSub = _depthSlider->onValueChanged.Subscribe([this](float p) { AdjustDepth(p); });
}

void DepthMeshOcclusionExampleManager::Update() {
  if (_depthSlider) AdjustDepth(_depthSlider->value());
  // Scaling by frame time keeps the speed steady: at 60 frames per second each step is half a
  // degree.
  if (_cube) _cube->transform().Rotate({0.0f, DEGREES_PER_SECOND * app().time().deltaTime(), 0.0f});
}

void DepthMeshOcclusionExampleManager::AdjustDepth(float p) {
  if (_pinnedToWorldSpace) return;
  // Squaring gives finer control close to the camera. With _maxDepth at 25, the default 0.15 gives
  // 0.5625 metres, 0.5 gives 6.25 and 1 gives 25.
  const float depth = p * p * _maxDepth;
  if (_cube && _sceneCamera) _cube->transform().position(_sceneCamera->ViewportToWorldPoint({0.5f, 0.5f, depth}));
  if (_depthText) _depthText->text = "Depth: " + fmtx::General(depth) + " meters";
}

void DepthMeshOcclusionExampleManager::TogglePinToWorldSpace() {
  // Flipped first, because the AdjustDepth calls below would return early if the cube still
  // counted as pinned.
  _pinnedToWorldSpace = !_pinnedToWorldSpace;
  if (!_pinnedToWorldSpace) {
    if (_pinButtonText) _pinButtonText->text = "Pin To World";
    if (_depthSlider) {
      // The listener moves the cube; a slider already at the default position does not notify.
      const bool unchanged = _depthSlider->value() == DEFAULT_SLIDER_VALUE;
      _depthSlider->value(DEFAULT_SLIDER_VALUE);
      if (unchanged) AdjustDepth(DEFAULT_SLIDER_VALUE);
    }
    return;
  }
  if (_pinButtonText) _pinButtonText->text = "Move with Camera";
  if (_depthText) _depthText->text = "Pinned To World";
}

void DepthMeshOcclusionExampleManager::ToggleOcclusion() {
  if (!_depthManager || !_toggleUI) return;
  if (_toggleUI->isOn()) {
    _depthManager->EnableFeatures();
  } else {
    _depthManager->DisableFeatures();
  }
}

void DepthMeshOcclusionExampleManager::ToggleShowDepth() {
  _isShowingDepth = !_isShowingDepth;
  if (_depthManager) _depthManager->ToggleDebugVisualization(_isShowingDepth);
}

}  // namespace Korvel::TORVExamples
