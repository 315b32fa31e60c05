// ARSemanticSegmentationManager: a scene component that runs semantic segmentation on the
// current session while it is enabled (its features): it asks the session for semantics, feeds
// each frame to its buffer processor, and raises semanticBufferInitialized once for the first
// buffer and semanticBufferUpdated for every new one. Disabling it releases the feature; the
// processor keeps the last buffer (and so the channel list) until a new session starts.
#pragma once

#include "arplatform/semantic_buffer_processor.h"
#include "arplatform/session_follower.h"
#include "engine/scene/component.h"

namespace arplatform {

class ARSemanticSegmentationManager : public engine::Behaviour<ARSemanticSegmentationManager> {
 public:

  SemanticBufferProcessor& semanticBufferProcessor() { return _processor; }
  bool featuresEnabled() const { return enabled(); }
  void EnableFeatures() { enabled(true); }
  void DisableFeatures() { enabled(false); }

  engine::Event<const SemanticBuffer&>& semanticBufferInitialized() { return _initialized; }
  engine::Event<const SemanticBuffer&>& semanticBufferUpdated() { return _updated; }
  ARSession* session() const { return _follower.session(); }

  void OnEnable() override {
    Wire();
    _follower.Start(app());
  }
  void OnDisable() override;

 private:
  void Wire();

  SemanticBufferProcessor _processor;
  engine::Transient<SessionFollower> _follower;
  engine::Transient<bool> _hadBuffer = false;
  engine::Event<const SemanticBuffer&> _initialized;
  engine::Event<const SemanticBuffer&> _updated;
};

}  // namespace arplatform
