// ARDepthManager: a scene component that runs depth estimation on the current session while it
// is enabled (its features): it asks the session for depth, feeds each frame to its depth buffer
// processor, raises depthBufferInitialized once for the first buffer and depthBufferUpdated for
// every new one, and, when its occlusion technique is not None and a RenderSystem draws the
// device, hands the latest depth to the compositor so real surfaces hide virtual objects behind
// them. The debug view shows the depth buffer instead of the camera image (ARCameraBackground).
// Disabling it releases the session's depth, clears occlusion and the debug view.
#pragma once

#include "arplatform/depth_buffer_processor.h"
#include "arplatform/session_follower.h"
#include "engine/scene/component.h"

namespace arplatform {

class ARDepthManager : public engine::Behaviour<ARDepthManager> {
 public:
  OcclusionTechnique occlusionTechnique = OcclusionTechnique::Automatic;


  DepthBufferProcessor& depthBufferProcessor() { return _processor; }
  bool featuresEnabled() const { return enabled(); }
  void EnableFeatures() { enabled(true); }
  void DisableFeatures() { enabled(false); }
  void ToggleDebugVisualization(bool on);
  bool debugVisualization() const { return _debugView; }
  // The latest depth, screen-aligned for `orientation` (see DepthBufferProcessor).
  void CopyToAlignedTextureRFloat(engine::TexturePtr& texture, engine::ScreenOrientation orientation) const {
    _processor.CopyToAlignedTextureRFloat(texture, orientation);
  }

  engine::Event<const DepthBuffer&>& depthBufferInitialized() { return _initialized; }
  engine::Event<const DepthBuffer&>& depthBufferUpdated() { return _updated; }
  ARSession* session() const { return _follower.session(); }

  void OnEnable() override;
  void OnDisable() override;

 private:
  void Wire();
  void OnFrame(const ARFrame& frame);
  void ApplyOcclusion();
  void ApplyDebugView();
  void ClearOutputs();

  DepthBufferProcessor _processor;
  engine::Transient<SessionFollower> _follower;
  bool _debugView = false;
  engine::Transient<bool> _hadBuffer = false;
  engine::Transient<engine::TexturePtr> _occlusionTexture;
  engine::Transient<engine::TexturePtr> _debugTexture;
  engine::Transient<std::weak_ptr<const DepthBuffer>> _debugSource;  // the buffer _debugTexture shows
  engine::Event<const DepthBuffer&> _initialized;
  engine::Event<const DepthBuffer&> _updated;
};

}  // namespace arplatform
