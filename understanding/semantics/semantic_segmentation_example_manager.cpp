/*
 * Turns semantic buffers into either a mask overlay or a line of channel names under the finger,
 * with _featureChannel choosing between them. Buffer events and channel changes mark the texture
 * dirty and Update does the copying, so several marks before one frame cost a single copy. Start
 * has to run first, as it hides the toggles and subscribes to the buffers. Scene references are
 * tested before use, so a partly wired scene loses features rather than failing.
 */
#include "understanding/semantics/semantic_segmentation_example_manager.h"

#include <cctype>

#include "engine/scene/application.h"

using namespace engine;

namespace Korvel::TORVExamples {

arplatform::SemanticBufferProcessor* SemanticSegmentationExampleManager::processor() const {
  return _semanticSegmentationManager ? &_semanticSegmentationManager->semanticBufferProcessor() : nullptr;
}

void SemanticSegmentationExampleManager::SetChannelName(const std::string& text) {
  if (_channelNameText) _channelNameText->text = text;
}

// The toggles are hidden before anything else. Without a segmentation manager the method ends
// early with a warning, and since nothing is then subscribed, they stay hidden.
void SemanticSegmentationExampleManager::Start() {
  if (_togglesParent) _togglesParent->SetActive(false);
  app().time().targetFrameRate(60);
  if (_arSessionManager) _arSessionManager->EnableFeatures();
  if (!_semanticSegmentationManager) {
    app().log().Warning("SemanticSegmentationExampleManager: no semantic segmentation manager is set");
    return;
  }
  // Subscribed ahead of the early return below, so later buffers refresh the mask whether or not
  // the first one has already arrived.
  _updatedSub = _semanticSegmentationManager->semanticBufferUpdated().Subscribe(
      [this](const arplatform::SemanticBuffer& buffer) { OnSemanticBufferUpdated(buffer); });
  // A buffer that arrived before this start (the session ran as the scene loaded) counts as the first.
  if (const auto& buffer = processor()->buffer()) {
    OnSemanticBufferInitialized(*buffer);
    return;
  }
  _initializedSub = _semanticSegmentationManager->semanticBufferInitialized().Subscribe(
      [this](const arplatform::SemanticBuffer& buffer) { OnSemanticBufferInitialized(buffer); });
}

void SemanticSegmentationExampleManager::OnSemanticBufferInitialized(const arplatform::SemanticBuffer&) {
  // Dropping the subscription makes this a one-time step. When Start calls the handler directly
  // there is no subscription yet, and the reset has nothing to drop.
  _initializedSub.Reset();
  if (_togglesParent) _togglesParent->SetActive(true);
}

void SemanticSegmentationExampleManager::OnSemanticBufferUpdated(const arplatform::SemanticBuffer&) {
  // With no channel selected there is no mask to refresh, so the copy is not requested.
  if (_featureChannel != -1) _isTextureDirty = true;
}

// The mask is refreshed first, then the overlay's visibility, then the touch names. A dirty flag
// stays set while there is no processor, so the copy is put off rather than lost.
void SemanticSegmentationExampleManager::Update() {
  if (_isTextureDirty && processor()) {
    processor()->CopyToAlignedTextureARGB32(_featureChannel, _semanticTexture, app().input().screen().orientation);
    if (_segmentationOverlayImage) _segmentationOverlayImage->texture = _semanticTexture;
    _isTextureDirty = false;
  }
  // A shown overlay without a mask yet draws nothing (an empty image would fill the screen).
  if (_segmentationOverlayImage) _segmentationOverlayImage->enabled(_segmentationOverlayImage->texture != nullptr);
  // A selected channel's name was written when it was chosen. Going on would overwrite it each
  // frame with touch names or "None".
  if (_featureChannel != -1) return;
  std::string names;
  const Input& input = app().input();
  // Only the first touch counts. The names are joined as the platform spells them, for example
  // "ground, artificial_ground", without passing through FormatChannelName.
  if (input.touchCount() > 0 && processor()) {
    Vector2 p = input.GetTouch(0).position;
    for (const std::string& name : processor()->GetChannelNamesAt(static_cast<int>(p.x), static_cast<int>(p.y)))
      names += (names.empty() ? "" : ", ") + name;
  }
  SetChannelName(names.empty() ? "None" : names);
}

// Steps through the channels and then back to none: with three channels the index goes -1, 0, 1,
// 2, -1. A missing or empty channel list logs a warning and leaves the selection as it was.
void SemanticSegmentationExampleManager::ChangeFeatureChannel() {
  const std::vector<std::string>* channels = processor() ? processor()->channels() : nullptr;
  if (channels == nullptr) {
    app().log().Warning("No semantic buffer yet: the channel cannot change");
    return;
  }
  if (channels->empty()) {
    app().log().Warning("The semantic segmentation offers no channels");
    return;
  }
  _featureChannel = _featureChannel + 1;
  if (_featureChannel >= static_cast<int32_t>(channels->size())) _featureChannel = -1;
  if (_featureChannel == -1) {
    SetChannelName("None");
    if (_segmentationOverlayImage) _segmentationOverlayImage->gameObject().SetActive(false);
    return;
  }
  SetChannelName(FormatChannelName((*channels)[_featureChannel]));
  // While the features are off, the index and name still advance but the overlay stays hidden;
  // ToggleSessionSemanticFeatures shows it again when they return.
  if (_segmentationOverlayImage && _semanticSegmentationManager->featuresEnabled())
    _segmentationOverlayImage->gameObject().SetActive(true);
  // Requests a copy for the new channel at the next Update instead of waiting for another buffer
  // event.
  _isTextureDirty = true;
}

std::string SemanticSegmentationExampleManager::FormatChannelName(const std::string& name) {
  std::string out;
  bool pieceStart = true;
  for (char c : name) {
    if (c == '_') {
      out += ' ';
      pieceStart = true;
      continue;
    }
    // The cast to unsigned char is required because toupper is undefined for negative values,
    // which a plain char can hold. In "a__b" the second underscore adds another space, giving "A",
    // two spaces and "B".
    out += pieceStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
    pieceStart = false;
  }
  return out;
}

// The old state is read once, before the switch, and decides every later step. The button text
// names the action that the next press will perform.
void SemanticSegmentationExampleManager::ToggleSessionSemanticFeatures() {
  if (!_semanticSegmentationManager) return;
  const bool was = _semanticSegmentationManager->featuresEnabled();
  if (_toggleFeaturesButtonText) _toggleFeaturesButtonText->text = was ? "Enable Features" : "Disable Features";
  if (was) {
    _semanticSegmentationManager->DisableFeatures();
  } else {
    _semanticSegmentationManager->EnableFeatures();
  }
  // Switching on activates the overlay whatever the channel. Its texture was cleared when the
  // features went off, so Update keeps the image disabled until a new mask is copied.
  if (_segmentationOverlayImage) _segmentationOverlayImage->gameObject().SetActive(!was);
  if (was) {
    // Both this member and the image hold the texture, so both must let go for it to be freed.
    _semanticTexture.reset();
    if (_segmentationOverlayImage) _segmentationOverlayImage->texture.reset();
  }
}

void SemanticSegmentationExampleManager::ToggleInterpolation() {
  auto* p = processor();
  if (p == nullptr) return;
  // Any mode other than None goes to None, so a mode set elsewhere, such as Balanced, is switched
  // off by the first press. The label is then taken from the mode read back from the processor.
  p->interpolationMode(p->interpolationMode() == arplatform::InterpolationMode::None
                           ? arplatform::InterpolationMode::Smooth
                           : arplatform::InterpolationMode::None);
  if (_toggleInterpolationText)
    _toggleInterpolationText->text = p->interpolationMode() != arplatform::InterpolationMode::None
                                         ? "Disable Interpolation"
                                         : "Enable Interpolation";
}

void SemanticSegmentationExampleManager::OnDestroy() {
  _updatedSub.Reset();
  _semanticTexture.reset();
}

}  // namespace Korvel::TORVExamples
