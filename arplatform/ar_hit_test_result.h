// ARHitTestResult: one surface found by ARFrame::HitTest.
#pragma once

#include <memory>

#include "arplatform/ar_anchor.h"

namespace arplatform {

struct ARHitTestResult {
  ARHitTestResultType type = ARHitTestResultType::None;
  float distance = 0.0f;  // metres from the camera along the ray
  // Session-space pose at the hit: translation the hit point, y the surface normal (for
  // planes, the plane's own axes).
  engine::Matrix4x4 worldTransform = engine::Matrix4x4::identity();
  std::shared_ptr<ARAnchor> anchor;  // the plane hit, for the existing-plane kinds; else null
};

}  // namespace arplatform
