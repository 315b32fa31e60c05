// The meshing-with-semantics sample: over the live mesh, a view that cycles through the depth
// buffer (as a colour map) and every semantic channel (its mask as a screen overlay), with the
// view's name; further buttons switch the whole view and live occlusion. The buttons appear with
// the first semantic buffer; while the view is off the channel button does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "arplatform/ar_depth_manager.h"
#include "arplatform/ar_semantic_segmentation_manager.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class MeshingSemanticsExampleManager : public engine::Behaviour<MeshingSemanticsExampleManager> {
 public:
  engine::Ref<engine::RawImage> _featuresImage;
  engine::Ref<engine::GameObject> _toggles;
  engine::Ref<engine::Text> _channelNameText;
  engine::Ref<arplatform::ARDepthManager> _depthManager;
  engine::Ref<arplatform::ARSemanticSegmentationManager> _semanticSegmentationManager;
  engine::Ref<engine::Text> _toggleOcclusionButtonText;
  engine::Ref<engine::Text> _toggleDebugButtonText;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void OnDestroy() override;

  // Button handlers.
  void ToggleShowFeatures();
  void ToggleLiveOcclusion();
  void CycleFeatureChannel();
  void ConfigureFeaturesView(bool on);

  void OnSemanticBufferInitialized(const arplatform::SemanticBuffer& buffer);
  void OnSemanticBufferUpdated(const arplatform::SemanticBuffer& buffer);

  // The display form of a channel name, as the semantic segmentation sample shows it.
  static std::string FormatDisplayText(const std::string& name);

  bool isDisplayingContextAwareness() const { return _isDisplayingContextAwareness; }
  // 0: the depth view; k ≥ 1: the semantic channel at position k − 1.
  uint32_t featureChannel() const { return _featureChannel; }
  const engine::TexturePtr& semanticsTexture() const { return _semanticsTexture; }

 private:
  engine::Transient<bool> _isDisplayingContextAwareness = false;
  engine::Transient<bool> _isSemanticsTextureDirty = false;
  engine::Transient<engine::TexturePtr> _semanticsTexture;
  engine::Transient<uint32_t> _featureChannel = 0;
  engine::Transient<engine::Subscription> _initializedSub;
  engine::Transient<engine::Subscription> _updatedSub;
};

}  // namespace Korvel::TORVExamples
