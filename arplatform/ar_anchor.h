// Anchors: poses the platform keeps track of in a session's space. A session hands them out as
// std::shared_ptr<ARAnchor>; the object stays valid as long as it is held, and the session keeps
// its transform current for as long as the anchor exists (removed() turns true once the session
// has reported it removed). Plane anchors describe a detected plane; image anchors
// (arplatform/imagedetection) a detected reference image. Transforms are 4×4 poses in session space: y is the plane's normal
// for a plane, and the plane's extent and boundary lie in the anchor's x–z plane.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "arplatform/ar_enums.h"
#include "engine/core/guid.h"
#include "engine/core/matrix4x4.h"

namespace arplatform {

class ARSession;
class ImageTracking;
namespace sim {
class PlaneTracker;
}

class ARAnchor {
 public:
  ARAnchor(engine::Guid identifier, AnchorType type, const engine::Matrix4x4& transform)
      : _identifier(identifier), _type(type), _transform(transform) {}
  virtual ~ARAnchor() = default;
  ARAnchor(const ARAnchor&) = delete;
  ARAnchor& operator=(const ARAnchor&) = delete;

  const engine::Guid& identifier() const { return _identifier; }
  AnchorType anchorType() const { return _type; }
  const engine::Matrix4x4& transform() const { return _transform; }
  bool removed() const { return _removed; }

 protected:
  friend class ARSession;
  friend class sim::PlaneTracker;
  friend class ImageTracking;
  engine::Guid _identifier;
  AnchorType _type;
  engine::Matrix4x4 _transform;
  bool _removed = false;
};

class ARPlaneAnchor final : public ARAnchor {
 public:
  ARPlaneAnchor(engine::Guid identifier, PlaneAlignment alignment)
      : ARAnchor(identifier, AnchorType::Plane, engine::Matrix4x4::identity()), _alignment(alignment) {}

  PlaneAlignment alignment() const { return _alignment; }
  // Width (x) and length (z) of the plane's rectangle, centred on the anchor; y is 0.
  engine::Vector3 extent() const { return _extent; }
  // The convex outline of what has been seen of the plane, anticlockwise seen from its front,
  // in the anchor's frame (y = 0).
  const std::vector<engine::Vector3>& boundary() const { return _boundary; }

  // Whether an anchor-frame point (its y ignored) lies within the extent or the boundary.
  bool ContainsInExtent(engine::Vector3 local) const;
  bool ContainsInBoundary(engine::Vector3 local) const;

 private:
  friend class sim::PlaneTracker;
  PlaneAlignment _alignment;
  engine::Vector3 _extent;
  std::vector<engine::Vector3> _boundary;
};

// "Plane 1b4e28ba-2fa1-11d2-883f-0016d3cca427": the kind's printable name and the identifier.
std::string Describe(const ARAnchor& anchor);

}  // namespace arplatform
