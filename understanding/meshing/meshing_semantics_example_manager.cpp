/*
 * Switches between a depth view and semantic masks through one channel number and one on/off flag.
 * Buttons and buffer events mostly change that state, and Update applies it each frame to the
 * depth manager and the overlay. New semantic buffers only mark the mask as stale, so it is copied
 * at most once a frame.
 */
#include "understanding/meshing/meshing_semantics_example_manager.h"

#include "engine/scene/application.h"
#include "understanding/semantics/semantic_segmentation_example_manager.h"

using namespace engine;
using arplatform::OcclusionTechnique;

namespace Korvel::TORVExamples {

void MeshingSemanticsExampleManager::Awake() {
  if (_toggles) _toggles->SetActive(false);
  // Brings the label and the channel name in line with the view being off.
  ConfigureFeaturesView(false);
}

void MeshingSemanticsExampleManager::OnEnable() {
  // Without a segmentation manager nothing is subscribed, so the buttons hidden in Awake stay
  // hidden.
  if (!_semanticSegmentationManager) return;
  _initializedSub = _semanticSegmentationManager->semanticBufferInitialized().Subscribe(
      [this](const arplatform::SemanticBuffer& buffer) { OnSemanticBufferInitialized(buffer); });
  _updatedSub = _semanticSegmentationManager->semanticBufferUpdated().Subscribe(
      [this](const arplatform::SemanticBuffer& buffer) { OnSemanticBufferUpdated(buffer); });
}

void MeshingSemanticsExampleManager::OnDisable() {
  _initializedSub.Reset();
  _updatedSub.Reset();
}

void MeshingSemanticsExampleManager::OnSemanticBufferInitialized(const arplatform::SemanticBuffer&) {
  if (_toggles) _toggles->SetActive(true);
}

void MeshingSemanticsExampleManager::OnSemanticBufferUpdated(const arplatform::SemanticBuffer&) {
  // The depth view at channel 0 uses no mask, so its updates are ignored.
  if (_featureChannel != 0) _isSemanticsTextureDirty = true;
}

// The channel number is left alone, so switching the view back on returns to the channel last
// shown.
void MeshingSemanticsExampleManager::ConfigureFeaturesView(bool on) {
  _isDisplayingContextAwareness = on;
  if (_channelNameText) _channelNameText->gameObject().SetActive(on);
  if (_toggleDebugButtonText) _toggleDebugButtonText->text = on ? "Disable Semantic View" : "Enable Semantic View";
}

void MeshingSemanticsExampleManager::ToggleShowFeatures() { ConfigureFeaturesView(!_isDisplayingContextAwareness); }

void MeshingSemanticsExampleManager::Update() {
  const bool depthView = _isDisplayingContextAwareness && _featureChannel == 0;
  // Compared first, so the depth manager is called only when its state has to change.
  if (_depthManager && _depthManager->debugVisualization() != depthView)
    _depthManager->ToggleDebugVisualization(depthView);
  if (_featuresImage) {
    _featuresImage->gameObject().SetActive(_isDisplayingContextAwareness && _featureChannel != 0);
    // Without a mask yet the image draws nothing (an empty image would fill the screen).
    _featuresImage->enabled(_featuresImage->texture != nullptr);
  }
  if (_isSemanticsTextureDirty && _featureChannel != 0 && _semanticSegmentationManager) {
    // Channel 0 is depth, so semantic channel k is read at index k - 1.
    _semanticSegmentationManager->semanticBufferProcessor().CopyToAlignedTextureARGB32(
        static_cast<int>(_featureChannel) - 1, _semanticsTexture, app().input().screen().orientation);
    // Set after the texture check above, so the first mask becomes visible on the next frame.
    if (_featuresImage) _featuresImage->texture = _semanticsTexture;
    _isSemanticsTextureDirty = false;
  }
}

void MeshingSemanticsExampleManager::CycleFeatureChannel() {
  if (!_isDisplayingContextAwareness) return;
  const std::vector<std::string>* channels =
      _semanticSegmentationManager ? _semanticSegmentationManager->semanticBufferProcessor().channels() : nullptr;
  // Null means no buffer has come yet and empty means no channels are offered; both leave the
  // current view in place.
  if (channels == nullptr || channels->empty()) {
    app().log().Warning(channels == nullptr ? "No semantic buffer yet: the view cannot change"
                                            : "The semantic segmentation offers no channels");
    return;
  }
  // The extra place is for depth: with three channels the number runs 0, 1, 2, 3 and back to 0.
  _featureChannel = (_featureChannel + 1) % static_cast<uint32_t>(channels->size() + 1);
  if (!_channelNameText) return;
  if (_featureChannel == 0) {
    _channelNameText->text = "Depth";
  } else if (_featureChannel - 1 >= channels->size()) {
    _channelNameText->text = "???";
  } else {
    _channelNameText->text = FormatDisplayText((*channels)[_featureChannel - 1]);
  }
}

std::string MeshingSemanticsExampleManager::FormatDisplayText(const std::string& name) {
  return SemanticSegmentationExampleManager::FormatChannelName(name);
}

void MeshingSemanticsExampleManager::ToggleLiveOcclusion() {
  if (!_depthManager) return;
  _depthManager->occlusionTechnique =
      _depthManager->occlusionTechnique == OcclusionTechnique::None ? OcclusionTechnique::Automatic : OcclusionTechnique::None;
  // Read after the switch, so the label offers the opposite of the new state.
  if (_toggleOcclusionButtonText)
    _toggleOcclusionButtonText->text =
        _depthManager->occlusionTechnique != OcclusionTechnique::None ? "Disable Depth" : "Enable Depth";
}

void MeshingSemanticsExampleManager::OnDestroy() { _semanticsTexture.reset(); }

}  // namespace Korvel::TORVExamples
