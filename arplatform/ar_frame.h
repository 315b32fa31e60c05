// ARFrame: what a running session knows at one engine frame: the camera (pose in session space),
// the anchors, the latest depth and semantic buffers (when those features run), the feature
// points seen, the maps and the light estimate; and hit testing against all of it.
//
// A session owns its current frame and updates it in place once per engine frame; a pointer
// or reference to it is valid during the current frame only (keep the anchors and buffers,
// which are shared pointers, rather than the frame).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "arplatform/ar_anchor.h"
#include "arplatform/ar_camera.h"
#include "arplatform/ar_hit_test_result.h"
#include "arplatform/depth_buffer.h"
#include "arplatform/semantic_buffer.h"
#include "engine/core/vector2.h"

namespace arplatform {

class ARSession;

struct ARPointCloudPoint {
  engine::Vector3 position;  // session space
  uint32_t identifier = 0;   // the same point keeps its identifier from frame to frame
};

struct ARLightEstimate {
  float ambientIntensity = 1000.0f;         // lumens, 1000 = neutral
  float ambientColorTemperature = 6500.0f;  // kelvin
};

// A map the session built for shared experiences.
class ARMap {
 public:
  ARMap(engine::Guid identifier, const engine::Matrix4x4& transform) : _identifier(identifier), _transform(transform) {}
  const engine::Guid& identifier() const { return _identifier; }
  const engine::Matrix4x4& transform() const { return _transform; }

 private:
  engine::Guid _identifier;
  engine::Matrix4x4 _transform;
};

class ARFrame {
 public:
  explicit ARFrame(const ARSession& session) : _session(&session) {}

  const ARCamera& camera() const { return _camera; }
  double timestamp() const { return _timestamp; }
  // Every anchor of the session (of any kind), in the order they were added.
  const std::vector<std::shared_ptr<ARAnchor>>& anchors() const { return *_anchors; }
  // The latest depth buffer, or null while depth is off or not ready yet.
  const std::shared_ptr<const DepthBuffer>& depth() const { return _depth; }
  bool hasDepth() const { return _depth != nullptr; }
  const std::shared_ptr<const SemanticBuffer>& semantics() const { return _semantics; }
  // Feature points the camera saw at the latest capture.
  const std::vector<ARPointCloudPoint>& featurePoints() const { return _featurePoints; }
  const std::vector<std::shared_ptr<ARMap>>& maps() const { return *_maps; }
  const std::optional<ARLightEstimate>& lightEstimate() const { return _light; }

  // Results along the ray through `screenPoint` (pixels, origin at the bottom-left, in a
  // viewport of the given size that shows the whole camera image), nearest first. A point
  // outside the viewport, a viewport without area or non-finite input gives no results.
  std::vector<ARHitTestResult> HitTest(int viewportWidth, int viewportHeight, engine::Vector2 screenPoint,
                                       ARHitTestResultType types) const;

 private:
  friend class ARSession;
  const ARSession* _session;
  ARCamera _camera;
  double _timestamp = 0.0;
  const std::vector<std::shared_ptr<ARAnchor>>* _anchors = nullptr;
  const std::vector<std::shared_ptr<ARMap>>* _maps = nullptr;
  std::shared_ptr<const DepthBuffer> _depth;
  std::shared_ptr<const SemanticBuffer> _semantics;
  std::vector<ARPointCloudPoint> _featurePoints;
  std::optional<ARLightEstimate> _light;
};

}  // namespace arplatform
