// The depth sample: a pointer rests on the real surface under the first touch (the screen centre
// without one) and leans to its normal; buttons switch the depth view, the point-cloud label, the
// occlusion technique, the depth interpolation and depth as a whole, and place a cube on the
// surface at the screen centre. The buttons stay hidden until the first depth buffer arrives.
#pragma once

#include "arplatform/ar_depth_manager.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class DepthExampleManager : public engine::Behaviour<DepthExampleManager> {
 public:
  engine::Ref<arplatform::ARDepthManager> _depthManager;
  engine::Ref<engine::GameObject> _toggles;
  engine::Ref<engine::Text> _toggleViewButtonText;
  engine::Ref<engine::Text> _togglePointCloudButtonText;
  engine::Ref<engine::Text> _toggleOcclusionButtonText;
  engine::Ref<engine::Text> _toggleInterpolationButtonText;
  engine::Ref<engine::Text> _toggleDepthButtonText;
  engine::Ref<engine::GameObject> _pointer;
  engine::Ref<engine::GameObject> _cube;

  void Start() override;
  void Update() override;

  // Button handlers.
  void ToggleShowDepth();
  void ToggleShowPointCloud();
  void ToggleOcclusion();
  void ToggleInterpolation();
  void ToggleSessionDepthFeatures();
  void PlaceCube();

  void OnDepthBufferInitialized(const arplatform::DepthBuffer& buffer);

  bool isShowingDepths() const { return _isShowingDepths; }
  bool isShowingPointCloud() const { return _isShowingPointCloud; }

 private:
  engine::Transient<bool> _isShowingDepths = false;
  engine::Transient<bool> _isShowingPointCloud = false;
  engine::Transient<engine::Subscription> _initializedSub;
};

}  // namespace Korvel::TORVExamples
