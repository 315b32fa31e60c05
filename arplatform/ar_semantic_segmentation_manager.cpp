#include "arplatform/ar_semantic_segmentation_manager.h"

namespace arplatform {

void ARSemanticSegmentationManager::Wire() {
  _follower.onSessionChanged = [this](ARSession* previous, ARSession* next) {
    if (previous && previous->state() != ARSessionState::Disposed)
      previous->ReleaseFeature(ARFeature::SemanticSegmentation);
    // Letting go of a session keeps the last buffer; a session to follow starts afresh.
    if (next) {
      next->RequestFeature(ARFeature::SemanticSegmentation);
      _processor.Clear();
    }
  };
  _follower.onFrame = [this](ARSession&, const ARFrame& frame) {
    if (!_processor.ProcessFrame(frame)) return;
    const SemanticBuffer& buffer = *_processor.buffer();
    if (!_hadBuffer) {
      _hadBuffer = true;
      _initialized.Invoke(buffer);
    }
    _updated.Invoke(buffer);
  };
}

void ARSemanticSegmentationManager::OnDisable() {
  // The processor keeps its last buffer, so the channel list stays known while the features are
  // off; a new session clears it.
  _follower.Stop();
}

}  // namespace arplatform
