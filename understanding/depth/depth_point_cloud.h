// The depth sample's point-cloud display: while visible, the latest depth buffer drawn as small
// markers at the session-space points it measured (one per `stride` × `stride` pixels), coloured
// by distance with the depth colour map. Rebuilt for every new depth buffer; while depth is off
// it keeps the last cloud. Markers grow with their distance, so each covers about the same few
// pixels near or far, and their tips are dark, so they stand out even over the depth view.
#pragma once

#include <memory>

#include "arplatform/ar_depth_manager.h"
#include "engine/core/mesh.h"

namespace Korvel::TORVExamples {

class DepthPointCloud : public engine::Behaviour<DepthPointCloud> {
 public:
  engine::Ref<arplatform::ARDepthManager> _depthManager;
  int stride = 8;
  float markerSizePerMetre = 0.012f;  // a marker's width over its distance (1.2 cm at 1 m)

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override { _sub.Reset(); }

  void visible(bool on);
  bool visible() const { return _visible; }
  // Markers in the displayed cloud.
  int pointCount() const { return _points; }

 private:
  void Rebuild(const arplatform::DepthBuffer& buffer);

  engine::Transient<bool> _visible = false;
  engine::Transient<int> _points = 0;
  engine::Transient<std::shared_ptr<engine::Mesh>> _mesh;
  engine::Transient<engine::Subscription> _sub;
};

}  // namespace Korvel::TORVExamples
