// The depth-mesh occlusion sample: a slowly spinning cube floats straight ahead of the camera at a
// distance chosen with a slider (quadratic scale up to _maxDepth metres), so that real objects can
// be seen hiding it while occlusion is on. The cube can be pinned where it stands in the world.
#pragma once

#include "arplatform/ar_depth_manager.h"
#include "engine/render/camera.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class DepthMeshOcclusionExampleManager : public engine::Behaviour<DepthMeshOcclusionExampleManager> {
 public:
  static constexpr float DEGREES_PER_SECOND = 30.0f;
  static constexpr float DEFAULT_SLIDER_VALUE = 0.15f;

  engine::Ref<engine::Slider> _depthSlider;  // 0 to 1
  engine::Ref<engine::Text> _depthText;
  engine::Ref<engine::GameObject> _cube;
  float _maxDepth = 25.0f;  // metres at the slider's end
  engine::Ref<engine::Camera> _sceneCamera;
  engine::Ref<engine::Text> _pinButtonText;
  engine::Ref<arplatform::ARDepthManager> _depthManager;
  engine::Ref<engine::Toggle> _toggleUI;

  void Awake() override;
  void Update() override;

  // Button handlers.
  void TogglePinToWorldSpace();
  void ToggleShowDepth();
  // The occlusion toggle's handler: depth features follow the toggle's state.
  void ToggleOcclusion();
  // Slider position in [0, 1]; also called every frame.
  void AdjustDepth(float p);

  bool pinnedToWorldSpace() const { return _pinnedToWorldSpace; }
  bool isShowingDepth() const { return _isShowingDepth; }

 private:
  engine::Transient<bool> _pinnedToWorldSpace = false;
  engine::Transient<bool> _isShowingDepth = false;
  engine::Transient<engine::Subscription> _sliderSub;
};

}  // namespace Korvel::TORVExamples
