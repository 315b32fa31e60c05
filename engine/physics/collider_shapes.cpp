/*
 * Turns collider settings and object scale into Bullet shapes, and tests rays against the same
 * dimensions without asking Bullet. ReadShapeParams takes a snapshot of the settings, BuildShape
 * makes a BuiltShape from it, and RaycastShape then reads the stored extents, radius or triangle
 * index rather than the Bullet shape. A build that fails logs a warning and leaves the shape null
 * instead of throwing. The primitive ray helpers work in the shape frame, expect a unit direction,
 * and write their outputs only on a hit.
 */
#include "engine/physics/collider_shapes.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/physics/box_collider.h"
#include "engine/physics/bullet_math.h"
#include "engine/physics/capsule_collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/sphere_collider.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace engine::physics_internal {

namespace {

// Bullet needs some thickness; flat boxes and point spheres are widened to this (metres).
constexpr float kMinExtent = 1e-4f;
constexpr float kPi = 3.14159265358979f;

Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
bool Finite(float f) { return std::isfinite(f); }

const char* KindName(Collider::Kind kind) {
  switch (kind) {
    case Collider::Kind::Box: return "BoxCollider";
    case Collider::Kind::Sphere: return "SphereCollider";
    case Collider::Kind::Capsule: return "CapsuleCollider";
    case Collider::Kind::Mesh: return "MeshCollider";
  }
  return "Collider";
}

void Warn(const Collider& c, const std::string& problem) {
  c.app().log().Warning(std::string(KindName(c.kind())) + " on '" + c.gameObject().name + "' " + problem);
}

void BuildMesh(const ShapeParams& p, const Collider& c, BuiltShape& out) {
  // Each early return here leaves `out` as it came in, so the caller sees a null shape.
  if (p.mesh == nullptr) return Warn(c, "has no mesh; it collides with nothing");
  Vector3 s = p.scale;
  // The inverse scale below divides by each component, so a scale near zero on a single axis is
  // enough to refuse the mesh. Negative components are accepted and mirror it.
  if (!s.IsFinite() || std::fabs(s.x) < 1e-6f || std::fabs(s.y) < 1e-6f || std::fabs(s.z) < 1e-6f)
    return Warn(c, "has a zero or non-finite scale; it collides with nothing");
  const Mesh& mesh = *p.mesh;
  std::string meshName = mesh.name.empty() ? std::string("(unnamed)") : "'" + mesh.name + "'";
  TriangleBvh::BuildReport report;
  // Mesh colliders are mostly environment meshes, probed by vertical rays (board scans).
  auto bvh = std::make_shared<const TriangleBvh>(
      TriangleBvh::FromMesh(mesh.vertices(), mesh.triangles(), &report, TriangleBvh::Split::WidestAxis));
  // Bad triangles cost only themselves: the build goes on with the rest, and one warning gives the
  // total and both causes.
  if (report.invalidIndices > 0 || report.nonFinite > 0) {
    Warn(c, "left out " + std::to_string(report.invalidIndices + report.nonFinite) + " of " +
                std::to_string(report.inputTriangles) + " triangles of mesh " + meshName + " (" +
                std::to_string(report.invalidIndices) + " with indices outside its " +
                std::to_string(mesh.vertexCount()) + " vertices, " + std::to_string(report.nonFinite) +
                " with non-finite positions)");
  }
  if (report.trailing > 0)
    Warn(c, "ignored the last " + std::to_string(report.trailing) + " indices of mesh " + meshName +
                " (the index count is not a multiple of 3)");
  // This can be reached without an earlier warning, because zero-area triangles are dropped
  // silently.
  if (report.kept == 0) {
    if (report.inputTriangles == 0) return Warn(c, "has mesh " + meshName + " without triangles; it collides with nothing");
    return Warn(c, "has mesh " + meshName + " without usable triangles; it collides with nothing");
  }
  // The index is shared: the Bullet shape and the ray test use the same triangles, which stay
  // unscaled, with the scale kept beside them.
  out.bvh = bvh;
  out.meshScale = s;
  out.meshInverseScale = {1.0f / s.x, 1.0f / s.y, 1.0f / s.z};
  out.shape = std::make_unique<TriangleMeshShape>(bvh, ToBt(s));
}

}  // namespace

// Only the fields of the collider's own kind are filled in. The rest keep their defaults, so they
// cannot make two snapshots of one collider differ. The casts rely on kind() matching the concrete
// class.
ShapeParams ReadShapeParams(const Collider& collider) {
  ShapeParams p;
  p.kind = collider.kind();
  p.scale = collider.transform().lossyScale();
  switch (p.kind) {
    case Collider::Kind::Box: {
      const auto& box = static_cast<const BoxCollider&>(collider);
      p.center = box.center;
      p.size = box.size;
      break;
    }
    case Collider::Kind::Sphere: {
      const auto& sphere = static_cast<const SphereCollider&>(collider);
      p.center = sphere.center;
      p.radius = sphere.radius;
      break;
    }
    case Collider::Kind::Capsule: {
      const auto& capsule = static_cast<const CapsuleCollider&>(collider);
      p.center = capsule.center;
      p.radius = capsule.radius;
      p.height = capsule.height;
      p.direction = capsule.direction;
      break;
    }
    case Collider::Kind::Mesh: {
      const auto& mesh = static_cast<const MeshCollider&>(collider);
      p.mesh = mesh.sharedMesh;
      // The pointer reveals a replaced mesh, the version one edited in place.
      p.meshVersion = p.mesh != nullptr ? p.mesh->version() : 0;
      break;
    }
  }
  return p;
}

BuiltShape BuildShape(const ShapeParams& p, const Collider& c) {
  BuiltShape out;
  // Meshes leave before the checks below because BuildMesh makes its own. Their frame stays the
  // identity.
  if (p.kind == Collider::Kind::Mesh) {
    BuildMesh(p, c, out);
    return out;
  }
  if (!p.center.IsFinite() || !p.size.IsFinite() || !p.scale.IsFinite() || !Finite(p.radius) || !Finite(p.height)) {
    Warn(c, "has a non-finite centre, size or scale; it collides with nothing");
    return out;
  }
  // Dimensions use the absolute scale but the centre offset keeps its sign. With a scale of -2
  // along x, a centre at x = 1 moves to -2 while a size of 1 still becomes 2.
  Vector3 s = Abs(p.scale);
  out.frame.setOrigin(ToBt(Vector3::Scale(p.center, p.scale)));
  switch (p.kind) {
    case Collider::Kind::Box: {
      Vector3 h = Vector3::Scale(Abs(p.size), s) * 0.5f;
      // A size of (1, 0, 1) at unit scale gives half extents of (0.5, 0.0001, 0.5).
      h = Vector3::Max(h, Vector3{kMinExtent, kMinExtent, kMinExtent});
      out.halfExtents = h;
      auto box = std::make_unique<btBoxShape>(ToBt(h));
      // Bullet rounds a box's corners by its margin; keep that small against the box's size.
      box->setMargin(std::min(0.04f, 0.2f * std::min(h.x, std::min(h.y, h.z))));
      out.shape = std::move(box);
      // Eight times the product of the half extents is the full box: (1, 0.5, 0.5) gives 2.
      out.volume = 8.0f * h.x * h.y * h.z;
      break;
    }
    case Collider::Kind::Sphere: {
      // A sphere stays round under uneven scale by following the largest component: radius 0.5 at
      // scale (1, 2, 3) becomes 1.5.
      float r = std::max(std::fabs(p.radius) * std::max(s.x, std::max(s.y, s.z)), kMinExtent);
      out.radius = r;
      out.shape = std::make_unique<btSphereShape>(r);
      out.volume = 4.0f / 3.0f * kPi * r * r * r;
      break;
    }
    case Collider::Kind::Capsule: {
      int axis = p.direction;
      // The direction indexes the scale below, so a value out of range must be replaced first.
      if (axis < 0 || axis > 2) {
        Warn(c, "has direction " + std::to_string(axis) + " (0, 1 or 2 expected); it lies along y");
        axis = 1;
      }
      // The modulo picks the two other axes. For radius 0.5, height 2, direction 1 and scale (1,
      // 3, 2), along is 3 and across is 2, so r is 1 and half is 3 - 1 = 2.
      float along = s[axis], across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
      float r = std::max(std::fabs(p.radius) * across, kMinExtent);
      float half = std::max(0.0f, std::fabs(p.height) * along * 0.5f - r);
      out.radius = r;
      out.halfSegment = half;
      // Bullet takes the length between the end centres, not the whole height: 4 in the example
      // above, for a total of 6. A height below twice the radius gives 0, which is a sphere.
      out.shape = std::make_unique<btCapsuleShape>(r, 2.0f * half);
      // The shape frame's y axis runs along the capsule.
      if (axis == 0) out.frame.setRotation(btQuaternion(btVector3(0, 0, 1), -kPi / 2));
      // The two turns carry +y to +x and +y to +z.
      if (axis == 2) out.frame.setRotation(btQuaternion(btVector3(1, 0, 0), kPi / 2));
      // A cylinder plus two hemispheres, which together make one sphere.
      out.volume = kPi * r * r * 2.0f * half + 4.0f / 3.0f * kPi * r * r * r;
      break;
    }
    case Collider::Kind::Mesh: break;
  }
  return out;
}

namespace {

// Slab test: the ray is inside the box while it is between all three pairs of faces, so it enters
// at the latest entry and leaves at the earliest exit. From x = -3 along +x with half extents of
// 1, the x slab spans t = 2 to 4, giving a hit at 2 with normal -x.
bool RayBox(btVector3 o, btVector3 d, Vector3 h, float maxT, float& t, btVector3& n) {
  const float he[3] = {h.x, h.y, h.z};
  // The comparison is strict, so a ray starting on a face and heading inwards hits at distance 0.
  if (std::fabs(o[0]) < he[0] && std::fabs(o[1]) < he[1] && std::fabs(o[2]) < he[2]) return false;
  float tNear = -1e30f, tFar = 1e30f;
  int axis = -1;
  for (int i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces never crosses them. It misses if it runs outside them,
    // and otherwise the axis sets no limit. Skipping it also avoids dividing by zero.
    if (std::fabs(d[i]) < 1e-12f) {
      if (o[i] < -he[i] || o[i] > he[i]) return false;
      continue;
    }
    float t1 = (-he[i] - o[i]) / d[i], t2 = (he[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tNear) {
      tNear = t1;
      axis = i;
    }
    tFar = std::min(tFar, t2);
  }
  // A negative tNear means that the entry lies behind the origin.
  if (axis < 0 || tNear > tFar || tNear < 0.0f || tNear > maxT) return false;
  t = tNear;
  n.setZero();
  n[axis] = d[axis] > 0.0f ? -1.0f : 1.0f;
  return true;
}

// First entry into a sphere at `c` from outside it.
bool RaySphere(btVector3 o, btVector3 d, btVector3 c, float r, float maxT, float& t, btVector3& n) {
  btVector3 m = o - c;
  // With a unit direction the quadratic is t² + 2bt + cc = 0, and its smaller root is the entry.
  // From 3 m away, straight at a sphere of radius 1, b is -3 and cc is 8, so the hit is at 3 - 1 =
  // 2.
  float b = m.dot(d), cc = m.length2() - r * r;
  if (cc < 0.0f) return false;
  float disc = b * b - cc;
  if (disc < 0.0f) return false;
  float hit = -b - std::sqrt(disc);
  if (hit < 0.0f || hit > maxT) return false;
  t = hit;
  n = (m + d * hit) / r;
  return true;
}

bool RayCapsule(btVector3 o, btVector3 d, float r, float a, float maxT, float& t, btVector3& n) {
  // Clamping y gives the point of the centre segment nearest to the origin. The origin is inside
  // the capsule exactly when it is closer to that point than r.
  float y = std::clamp(static_cast<float>(o.y()), -a, a);
  if ((o - btVector3(0, y, 0)).length2() < r * r) return false;  // starts inside
  float best = maxT;
  bool found = false;
  float dxz = d.x() * d.x() + d.z() * d.z();
  // dxz is the squared length of the direction across the axis. Near zero, the ray runs along the
  // capsule and can only enter through an end.
  if (dxz > 1e-12f) {
    float b = o.x() * d.x() + o.z() * d.z();
    float c = o.x() * o.x() + o.z() * o.z() - r * r;
    float disc = b * b - dxz * c;
    if (disc >= 0.0f) {
      float hit = (-b - std::sqrt(disc)) / dxz;
      float hy = o.y() + d.y() * hit;
      // Entries beyond the ends of the segment are on the endless cylinder but not on the capsule,
      // so the spheres below decide those.
      if (hit >= 0.0f && hit <= best && std::fabs(hy) <= a) {
        best = hit;
        n = btVector3(o.x() + d.x() * hit, 0, o.z() + d.z() * hit) / r;
        found = true;
      }
    }
  }
  // The union's first hit is the nearest of its parts' first hits, the origin being outside all.
  for (float end : {-a, a}) {
    float hit;
    btVector3 en;
    // Passing `best` as the limit lets a sphere replace an earlier hit only if it is no farther
    // away.
    if (RaySphere(o, d, btVector3(0, end, 0), r, best, hit, en)) {
      best = hit;
      n = en;
      found = true;
    }
  }
  if (found) t = best;
  return found;
}

}  // namespace

bool RaycastShape(const BuiltShape& shape, Collider::Kind kind, const btTransform& frame, Vector3 origin,
                  Vector3 direction, float maxDistance, bool backfaces, float& distance, Vector3& normal,
                  int& triangle) {
  // Into the shape frame: rotation only, so distances along the ray are unchanged.
  const btMatrix3x3& basis = frame.getBasis();
  // A vector times a matrix applies the transpose, which undoes a rotation.
  btVector3 o = (ToBt(origin) - frame.getOrigin()) * basis;
  btVector3 d = ToBt(direction) * basis;
  btVector3 n(0, 1, 0);
  float t = 0.0f;
  triangle = -1;
  bool hit = false;
  switch (kind) {
    case Collider::Kind::Box: hit = RayBox(o, d, shape.halfExtents, maxDistance, t, n); break;
    case Collider::Kind::Sphere: hit = RaySphere(o, d, btVector3(0, 0, 0), shape.radius, maxDistance, t, n); break;
    case Collider::Kind::Capsule: hit = RayCapsule(o, d, shape.radius, shape.halfSegment, maxDistance, t, n); break;
    case Collider::Kind::Mesh: {
      if (!shape.bvh) return false;
      // The ray in the unscaled mesh: a linear map, so t measures the same points.
      const Vector3 is = shape.meshInverseScale;
      // The direction is deliberately not normalised again, which keeps t in world metres. At
      // scale 2, a surface 10 m away is 5 units away in the mesh and the direction has length 0.5,
      // so t is still 10.
      Vector3 lo{o.x() * is.x, o.y() * is.y, o.z() * is.z}, ld{d.x() * is.x, d.y() * is.y, d.z() * is.z};
      // A mirroring scale turns the triangles' front sides to the back.
      bool mirrored = is.x * is.y * is.z < 0.0f;
      auto sides = backfaces ? TriangleBvh::Sides::Both
                             : (mirrored ? TriangleBvh::Sides::Back : TriangleBvh::Sides::Front);
      TriangleBvh::Hit rh;
      if (!shape.bvh->Raycast(lo, ld, maxDistance, rh, sides)) return false;
      t = rh.t;
      triangle = static_cast<int>(rh.triangle);
      n = btVector3(rh.normal.x * is.x, rh.normal.y * is.y, rh.normal.z * is.z);  // inverse transpose
      hit = true;
      break;
    }
  }
  if (!hit) return false;
  btVector3 wn = basis * n;
  float len2 = wn.length2();
  // A normal too short to normalise is replaced by the reverse of the ray.
  wn = len2 > 1e-24f ? wn / std::sqrt(len2) : -ToBt(direction);
  // Hits on back faces come with a normal pointing along the ray, so it is flipped to face the
  // origin.
  if (wn.dot(ToBt(direction)) > 0.0f) wn = -wn;
  distance = t;
  normal = FromBt(wn);
  return true;
}

}  // namespace engine::physics_internal
