// TriangleBvh::RaycastPacket: four rays from one origin walk the tree together, each with its own
// best distance. A node's four child boxes are tested against bounds of the four rays in one
// SIMD pass, so the packet visits every box any of its rays would; a leaf's triangles are
// prepared once for the common origin and tested ray by ray with a single ray's arithmetic.
#include <algorithm>
#include <bit>
#include <limits>

#include "engine/geometry/triangle_bvh.h"
#include "engine/geometry/triangle_bvh_kernels.h"

namespace engine {

using namespace geometry_internal;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

// The box test of a packet: bounds of what each ray's own test (BoxRay) would compute, so a
// box that any ray meets passes. With one origin and directions of the same signs, each plane
// distance (plane − origin) × inverse is monotonic in the inverse, so its least and greatest
// over the rays come from the inverses of least and greatest magnitude of each axis ("small"
// and "big"). Only the big one can be infinite (a zero or denormal component), so only its
// product can be NaN (a plane through the origin), and it goes second into Min and Max, which
// then return the NaN: that ray is not bounded along the axis, and neither is the packet.
struct PacketBox {
  Float4 ox, oy, oz, smallX, smallY, smallZ, bigX, bigY, bigZ, tMin;
  int nearX, nearY, nearZ, farX, farY, farZ;

  // False when the rays' direction signs differ along some axis.
  bool Set(Vector3 o, const Vector3 d[4], float tMinimum) {
    float lo[3], hi[3];
    bool positive[3];
    for (int axis = 0; axis < 3; ++axis) {
      for (int k = 0; k < 4; ++k) {
        const float inv = 1.0f / d[k][axis];
        if (k == 0) {
          lo[axis] = hi[axis] = inv;
          positive[axis] = inv >= 0.0f;
        } else if ((inv >= 0.0f) != positive[axis]) {
          return false;
        }
        lo[axis] = std::min(lo[axis], inv);
        hi[axis] = std::max(hi[axis], inv);
      }
    }
    ox = Float4::Splat(o.x), oy = Float4::Splat(o.y), oz = Float4::Splat(o.z);
    float small[3], big[3];
    for (int axis = 0; axis < 3; ++axis) {
      small[axis] = positive[axis] ? lo[axis] : hi[axis];
      big[axis] = positive[axis] ? hi[axis] : lo[axis];
    }
    smallX = Float4::Splat(small[0]), smallY = Float4::Splat(small[1]), smallZ = Float4::Splat(small[2]);
    bigX = Float4::Splat(big[0]), bigY = Float4::Splat(big[1]), bigZ = Float4::Splat(big[2]);
    tMin = Float4::Splat(tMinimum);
    nearX = positive[0] ? 0 : 12, nearY = positive[1] ? 4 : 16, nearZ = positive[2] ? 8 : 20;
    farX = 12 - nearX, farY = 20 - nearY, farZ = 28 - nearZ;
    return true;
  }

  // Children whose box some ray may meet within [tMin, best]; entry: a lower bound of where.
  Mask4 Enter(const BvhNode4& node, Float4 best, Float4& entry) const {
    const float* f = node.minX;
    const Float4 nx = Float4::Load(f + nearX) - ox, ny = Float4::Load(f + nearY) - oy,
                 nz = Float4::Load(f + nearZ) - oz;
    const Float4 fx = Float4::Load(f + farX) - ox, fy = Float4::Load(f + farY) - oy, fz = Float4::Load(f + farZ) - oz;
    // Least near and greatest far distance per axis, NaN where some ray lies in the face's
    // plane; passed over as in BoxRay, distance first and running bound second.
    const Float4 tnx = Min(nx * smallX, nx * bigX), tny = Min(ny * smallY, ny * bigY),
                 tnz = Min(nz * smallZ, nz * bigZ);
    const Float4 tfx = Max(fx * smallX, fx * bigX), tfy = Max(fy * smallY, fy * bigY),
                 tfz = Max(fz * smallZ, fz * bigZ);
    entry = Max(tnx, Max(tny, Max(tnz, tMin)));
    return entry <= Min(tfx, Min(tfy, Min(tfz, best)));
  }
};

struct PacketPending {
  uint32_t child;
  uint32_t count;  // 0: an inner node; else a leaf of that many triangles
  float entry;     // the least entry distance of its rays
  int rays;        // the rays that meet its box
};

}  // namespace

uint32_t TriangleBvh::RaycastPacket(Vector3 origin, const Vector3 directions[4], float tMax, Hit hits[4], Sides sides,
                                    float tMin) const {
  if (_nodes.empty()) return 0;
  // Rays that cannot be cast take no part: they borrow a valid ray's direction, so that no
  // arithmetic below sees their values, and look nowhere (best −∞).
  int active = 0;
  Vector3 d[4];
  for (int k = 0; k < 4; ++k)
    if (RayIsValid(origin, directions[k], tMin, tMax)) active |= 1 << k;
  if (active == 0) return 0;
  const int lead = std::countr_zero(static_cast<unsigned>(active));
  alignas(16) float best[4];
  for (int k = 0; k < 4; ++k) {
    const bool valid = (active & (1 << k)) != 0;
    d[k] = valid ? directions[k] : directions[lead];
    best[k] = valid ? std::min(tMax, std::numeric_limits<float>::max()) : -kInf;
  }
  PacketBox box;
  if (!box.Set(origin, d, tMin)) {
    // Directions of mixed signs (a packet across an axis): ray by ray.
    uint32_t result = 0;
    for (int k = 0; k < 4; ++k)
      if ((active & (1 << k)) != 0 && Raycast(origin, directions[k], tMax, hits[k], sides, tMin)) result |= 1u << k;
    return result;
  }
  const Float4 vMin = Float4::Splat(tMin);
  int32_t bestSource[4] = {-1, -1, -1, -1};
  uint32_t bestBlock[4] = {};
  int bestLane[4] = {-1, -1, -1, -1};
  PacketPending stack[kStackSize];
  int top = 0;
  PacketPending current{0, 0, 0.0f, active};
  for (;;) {
    if (current.count > 0) {
      const uint32_t end = current.child + (current.count + 3) / 4;
      for (uint32_t b = current.child; b < end; ++b) {
        const BlockFromOrigin block(_blocks[b], origin);
        for (int k = 0; k < 4; ++k) {
          if ((current.rays & (1 << k)) == 0) continue;
          float t[4];
          const int bits = block.Hits(d[k], sides, vMin, best[k], t);
          if (bits != 0) TakeNearest(_blocks[b], b, bits, t, best[k], bestSource[k], bestBlock[k], bestLane[k]);
        }
      }
    } else {
      const BvhNode4& node = _nodes[current.child];
      // The farthest any ray still looks bounds the far side of every box.
      const float reach = std::max(std::max(best[0], best[1]), std::max(best[2], best[3]));
      alignas(16) float entry[4];
      Float4 entries;
      const int in = box.Enter(node, Float4::Splat(reach), entries).Bits();
      entries.Store(entry);
      PacketPending found[4];
      int n = 0;
      for (int c = 0; c < 4; ++c)
        if ((in & (1 << c)) != 0) found[n++] = {node.child[c], node.count[c], entry[c], current.rays};
      if (n > 0) {
        current = QueueNearestLast(found, n, stack, top);
        continue;
      }
    }
    // The next queued item that some of its rays may still hit nearer than their best.
    bool more = false;
    while (top > 0 && !more) {
      current = stack[--top];
      int still = 0;
      for (int k = 0; k < 4; ++k)
        if ((current.rays & (1 << k)) != 0 && current.entry <= best[k]) still |= 1 << k;
      current.rays = still;
      more = still != 0;
    }
    if (!more) break;
  }
  uint32_t result = 0;
  for (int k = 0; k < 4; ++k) {
    if (bestLane[k] < 0) continue;
    hits[k] = HitOf(_blocks[bestBlock[k]], bestLane[k], best[k]);
    result |= 1u << k;
  }
  return result;
}

}  // namespace engine
