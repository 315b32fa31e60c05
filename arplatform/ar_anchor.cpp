/*
 * Tests points against a plane anchor's rectangle and outline in its x–z plane, and formats
 * anchors as text.
 */
#include "arplatform/ar_anchor.h"

#include <cmath>

namespace arplatform {

using engine::Vector3;

bool ARPlaneAnchor::ContainsInExtent(Vector3 local) const {
  return std::fabs(local.x) <= _extent.x * 0.5f + 1e-5f && std::fabs(local.z) <= _extent.z * 0.5f + 1e-5f;
}

bool ARPlaneAnchor::ContainsInBoundary(Vector3 local) const {
  const size_t n = _boundary.size();
  if (n < 3) return false;
  // Inside a convex polygon: on the inner side of every edge.
  for (size_t i = 0; i < n; ++i) {
    const Vector3& a = _boundary[i];
    const Vector3& b = _boundary[(i + 1) % n];
    // For an edge from (0, 0) to (1, 0) this equals local.z, so inside is positive; a clockwise
    // outline would reject its own interior.
    float cross = (b.x - a.x) * (local.z - a.z) - (b.z - a.z) * (local.x - a.x);
    if (cross < -1e-6f) return false;
  }
  return true;
}

std::string Describe(const ARAnchor& anchor) {
  return std::string(ToString(anchor.anchorType())) + " " + anchor.identifier().ToString();
}

}  // namespace arplatform
