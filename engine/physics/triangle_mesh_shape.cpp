#include "engine/physics/triangle_mesh_shape.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include "engine/physics/bullet_math.h"

namespace engine::physics_internal {

TriangleMeshShape::TriangleMeshShape(std::shared_ptr<const TriangleBvh> bvh, const btVector3& scale)
    : _bvh(std::move(bvh)), _scale(scale) {
  // A concave type that Bullet routes through the generic convex-versus-concave path and
  // never downcasts (the custom concave type is taken by its signed-distance shape).
  m_shapeType = FAST_CONCAVE_MESH_PROXYTYPE;
  m_collisionMargin = 0.0f;
}

void TriangleMeshShape::processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin,
                                            const btVector3& aabbMax) const {
  // Undo the scale on the query box (a negative scale swaps its corners).
  btVector3 a = aabbMin / _scale, b = aabbMax / _scale;
  btVector3 lo = a, hi = a;
  lo.setMin(b);
  hi.setMax(b);
  _bvh->QueryAabb(FromBt(lo), FromBt(hi), [&](uint32_t triangle, Vector3 v0, Vector3 v1, Vector3 v2) {
    btVector3 tri[3] = {ToBt(v0) * _scale, ToBt(v1) * _scale, ToBt(v2) * _scale};
    callback->processTriangle(tri, 0, static_cast<int>(triangle));
  });
}

void TriangleMeshShape::getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const {
  btVector3 a = ToBt(_bvh->boundsMin()) * _scale, b = ToBt(_bvh->boundsMax()) * _scale;
  btVector3 lo = a, hi = a;
  lo.setMin(b);
  hi.setMax(b);
  btVector3 margin(getMargin(), getMargin(), getMargin());
  btVector3 halfExtents = (hi - lo) * 0.5f + margin;
  btVector3 center = t((lo + hi) * 0.5f);
  btMatrix3x3 abs = t.getBasis().absolute();
  btVector3 extent(abs[0].dot(halfExtents), abs[1].dot(halfExtents), abs[2].dot(halfExtents));
  aabbMin = center - extent;
  aabbMax = center + extent;
}

}  // namespace engine::physics_internal
