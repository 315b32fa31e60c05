// TriangleMeshShape: a Bullet concave shape over a TriangleBvh, so Bullet's contact generation
// reads the same index that the engine's ray casts use. Static geometry only (no mass).
// The shape is in the collider object's local frame with the object's scale applied on top.
// Internal to engine/physics.
#pragma once

#include <BulletCollision/CollisionShapes/btConcaveShape.h>

#include <memory>

#include "engine/geometry/triangle_bvh.h"

namespace engine::physics_internal {

ATTRIBUTE_ALIGNED16(class) TriangleMeshShape : public btConcaveShape {
 public:
  BT_DECLARE_ALIGNED_ALLOCATOR();

  TriangleMeshShape(std::shared_ptr<const TriangleBvh> bvh, const btVector3& scale);

  void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                           const btVector3& aabbMax) const override;
  void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
  void setLocalScaling(const btVector3& scaling) override { _scale = scaling; }
  const btVector3& getLocalScaling() const override { return _scale; }
  void calculateLocalInertia(btScalar, btVector3& inertia) const override { inertia.setZero(); }
  const char* getName() const override { return "TriangleMeshShape"; }

  const TriangleBvh& bvh() const { return *_bvh; }

 private:
  std::shared_ptr<const TriangleBvh> _bvh;
  btVector3 _scale;
};

}  // namespace engine::physics_internal
