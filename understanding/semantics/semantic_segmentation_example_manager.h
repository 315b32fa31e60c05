// The semantic segmentation sample: a button steps through the platform's semantic channels and
// shows the selected channel's mask as a screen overlay with the channel's name; with no channel
// selected, a touch shows the names of every channel present at the touched pixel. Further
// buttons switch the segmentation features and the semantic buffer's interpolation. The buttons
// stay hidden until the first semantic buffer arrives.
#pragma once

#include <string>

#include "arplatform/ar_semantic_segmentation_manager.h"
#include "arplatform/ar_session_manager.h"
#include "engine/scene/game_object.h"
#include "engine/ui/widgets.h"

namespace Korvel::TORVExamples {

class SemanticSegmentationExampleManager : public engine::Behaviour<SemanticSegmentationExampleManager> {
 public:
  engine::Ref<arplatform::ARSessionManager> _arSessionManager;
  engine::Ref<arplatform::ARSemanticSegmentationManager> _semanticSegmentationManager;
  engine::Ref<engine::RawImage> _segmentationOverlayImage;
  engine::Ref<engine::GameObject> _togglesParent;
  engine::Ref<engine::Text> _toggleFeaturesButtonText;
  engine::Ref<engine::Text> _toggleInterpolationText;
  engine::Ref<engine::Text> _channelNameText;

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Button handlers.
  void ChangeFeatureChannel();
  void ToggleSessionSemanticFeatures();
  void ToggleInterpolation();

  void OnSemanticBufferInitialized(const arplatform::SemanticBuffer& buffer);
  void OnSemanticBufferUpdated(const arplatform::SemanticBuffer& buffer);

  // "artificial_ground" → "Artificial Ground": each "_"-separated piece gets an upper-case first
  // character and the pieces are joined with single spaces (an empty piece stays empty).
  static std::string FormatChannelName(const std::string& name);

  int32_t featureChannel() const { return _featureChannel; }
  const engine::TexturePtr& semanticTexture() const { return _semanticTexture; }

 private:
  arplatform::SemanticBufferProcessor* processor() const;
  void SetChannelName(const std::string& text);

  engine::Transient<engine::TexturePtr> _semanticTexture;
  int32_t _featureChannel = -1;  // -1: none; a plain member, so copies start from the template's -1
  engine::Transient<bool> _isTextureDirty = false;
  engine::Transient<engine::Subscription> _initializedSub;
  engine::Transient<engine::Subscription> _updatedSub;
};

}  // namespace Korvel::TORVExamples
