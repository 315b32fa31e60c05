// The two tests every TriangleBvh ray walk is made of, shared by single rays and packets so both
// compute every distance with the same arithmetic: a ray against the four child boxes of a
// node, and a ray against the four triangles of a block (Möller–Trumbore, split into the part
// that depends only on the origin and the part that depends on the direction). Internal to
// engine/geometry.
#pragma once

#include <cmath>
#include <utility>

#include "engine/geometry/float4.h"
#include "engine/geometry/triangle_bvh.h"

namespace engine::geometry_internal {

// Barycentric slack at triangle edges: a ray through the seam of two triangles (or two meshes,
// whose shared edge rounds differently in each) must not slip between them. Single-precision
// barycentrics of a ray exactly on an edge, a few metres from the origin, are off by about 1e-6
// (measured: 1.07e-6 for a mesh block's edge 2.45 m away), so the slack is ten times that.
inline constexpr float kEdgeSlack = 1e-5f;

// Whether a ray can be cast at all: finite, a non-zero direction and a non-empty interval.
inline bool RayIsValid(Vector3 origin, Vector3 direction, float tMin, float tMax) {
  // v − v is 0 for a finite v and NaN for NaN or an infinity.
  const float finite = (origin.x - origin.x) + (origin.y - origin.y) + (origin.z - origin.z) +
                       (direction.x - direction.x) + (direction.y - direction.y) + (direction.z - direction.z) +
                       (tMin - tMin);
  return finite == 0.0f && (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f) && tMin <= tMax;
}

// One ray's constants for the box test.
struct BoxRay {
  Float4 ox, oy, oz, ix, iy, iz, tMin;
  // Offsets into BvhNode4 (min arrays first, max arrays 12 floats later) of each axis's near and
  // far planes for the direction's signs, so an inverted (unused) box gives an empty interval
  // and no comparison needs a branch.
  int nearX, nearY, nearZ, farX, farY, farZ;

  BoxRay(Vector3 o, Vector3 d, float tMinimum) {
    // A zero or denormal component's inverse is infinite. Where a box face lies exactly on such
    // a ray the plane distance is 0 × infinity = NaN, which Enter passes over, so the ray counts
    // as inside that slab.
    const Vector3 inv{1.0f / d.x, 1.0f / d.y, 1.0f / d.z};
    ox = Float4::Splat(o.x), oy = Float4::Splat(o.y), oz = Float4::Splat(o.z);
    ix = Float4::Splat(inv.x), iy = Float4::Splat(inv.y), iz = Float4::Splat(inv.z);
    tMin = Float4::Splat(tMinimum);
    nearX = inv.x >= 0.0f ? 0 : 12, nearY = inv.y >= 0.0f ? 4 : 16, nearZ = inv.z >= 0.0f ? 8 : 20;
    farX = 12 - nearX, farY = 20 - nearY, farZ = 28 - nearZ;
  }

  // Lanes (children) whose box the ray meets within [tMin, best], and the entry distances.
  Mask4 Enter(const BvhNode4& node, Float4 best, Float4& tNear) const {
    const float* f = node.minX;
    Float4 nx = (Float4::Load(f + nearX) - ox) * ix, ny = (Float4::Load(f + nearY) - oy) * iy,
           nz = (Float4::Load(f + nearZ) - oz) * iz;
    Float4 fx = (Float4::Load(f + farX) - ox) * ix, fy = (Float4::Load(f + farY) - oy) * iy,
           fz = (Float4::Load(f + farZ) - oz) * iz;
    // Min and Max return their second operand when either is NaN, so each plane distance comes
    // first and the running bound second: a NaN distance leaves the bound as it was, and the
    // bound (from tMin and best, never NaN) never becomes NaN and drops the other axes.
    tNear = Max(nx, Max(ny, Max(nz, tMin)));
    const Float4 tFar = Min(fx, Min(fy, Min(fz, best)));
    return tNear <= tFar;
  }
  // Bit k set when the ray meets child box k within [tMin, best]; entry[k] its entry distance.
  int Enter(const BvhNode4& node, float best, float entry[4]) const {
    Float4 tNear;
    const Mask4 in = Enter(node, Float4::Splat(best), tNear);
    tNear.Store(entry);
    return in.Bits();
  }
};

// The origin's part of the triangle test for the four triangles of a block.
struct BlockFromOrigin {
  Float4 e1x, e1y, e1z, e2x, e2y, e2z;  // edges v1 − v0 and v2 − v0
  Float4 sx, sy, sz;                    // s = origin − v0
  Float4 qx, qy, qz;                    // q = s × e1
  Float4 tq;                            // e2 · q: the distance times the determinant

  BlockFromOrigin(const BvhTriBlock& t, Vector3 o) {
    const Float4 x0 = Float4::Load(t.x0), y0 = Float4::Load(t.y0), z0 = Float4::Load(t.z0);
    e1x = Float4::Load(t.x1) - x0, e1y = Float4::Load(t.y1) - y0, e1z = Float4::Load(t.z1) - z0;
    e2x = Float4::Load(t.x2) - x0, e2y = Float4::Load(t.y2) - y0, e2z = Float4::Load(t.z2) - z0;
    sx = Float4::Splat(o.x) - x0, sy = Float4::Splat(o.y) - y0, sz = Float4::Splat(o.z) - z0;
    qx = sy * e1z - sz * e1y, qy = sz * e1x - sx * e1z, qz = sx * e1y - sy * e1x;
    tq = e2x * qx + e2y * qy + e2z * qz;
  }

  // Bit l set when direction d hits triangle l on an allowed side with tMin <= t <= best;
  // the distances go to t.
  int Hits(Vector3 d, TriangleBvh::Sides sides, Float4 tMin, float best, float t[4]) const {
    const Float4 dx = Float4::Splat(d.x), dy = Float4::Splat(d.y), dz = Float4::Splat(d.z);
    // p = d × e2; det = e1 · p, positive when the ray meets the front.
    const Float4 px = dy * e2z - dz * e2y, py = dz * e2x - dx * e2z, pz = dx * e2y - dy * e2x;
    const Float4 det = e1x * px + e1y * py + e1z * pz;
    const Float4 zero = Float4::Splat(0.0f);
    Mask4 mask = sides == TriangleBvh::Sides::Front  ? det > zero
                 : sides == TriangleBvh::Sides::Back ? det < zero
                                                     : det != zero;
    if (mask.Bits() == 0) return 0;
    const Float4 inv = Float4::Splat(1.0f) / det;
    const Float4 u = (sx * px + sy * py + sz * pz) * inv;
    const Float4 v = (dx * qx + dy * qy + dz * qz) * inv;
    const Float4 dist = tq * inv;
    const Float4 low = Float4::Splat(-kEdgeSlack), high = Float4::Splat(1.0f + kEdgeSlack);
    mask = mask & (u >= low) & (u <= high) & (v >= low) & (u + v <= high);
    mask = mask & (dist >= tMin) & (dist <= Float4::Splat(best));
    const int bits = mask.Bits();
    if (bits != 0) dist.Store(t);
    return bits;
  }
};

// Takes the nearest of a block's hits if it beats the best so far (ties: the lower source).
inline void TakeNearest(const BvhTriBlock& block, uint32_t blockIndex, int bits, const float t[4], float& best,
                        int32_t& bestSource, uint32_t& bestBlock, int& bestLane) {
  for (int l = 0; l < 4; ++l) {
    if ((bits & (1 << l)) == 0) continue;
    if (t[l] < best || (t[l] == best && (bestLane < 0 || block.source[l] < bestSource))) {
      best = t[l];
      bestSource = block.source[l];
      bestBlock = blockIndex;
      bestLane = l;
    }
  }
}

// Queues found[0, n) farthest first, so the nearest is taken next; returns that nearest one.
template <typename Pending>
Pending QueueNearestLast(Pending found[4], int n, Pending* stack, int& top) {
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && found[j - 1].entry < found[j].entry; --j) std::swap(found[j - 1], found[j]);
  for (int k = 0; k + 1 < n; ++k) stack[top++] = found[k];
  return found[n - 1];
}

inline TriangleBvh::Hit HitOf(const BvhTriBlock& t, int l, float distance) {
  const Vector3 v0{t.x0[l], t.y0[l], t.z0[l]}, v1{t.x1[l], t.y1[l], t.z1[l]}, v2{t.x2[l], t.y2[l], t.z2[l]};
  return {distance, static_cast<uint32_t>(t.source[l]), Vector3::Cross(v1 - v0, v2 - v0)};
}

}  // namespace engine::geometry_internal
