// Single rays through a TriangleBvh: four child boxes and four triangles per SIMD step, nearest
// child first, so the walk stops as soon as no queued box can hold a nearer hit.
#include "engine/geometry/triangle_bvh.h"

#include <algorithm>
#include <limits>

#include "engine/geometry/triangle_bvh_kernels.h"

namespace engine {

using namespace geometry_internal;

namespace {

struct Pending {
  uint32_t child;
  uint32_t count;  // 0: an inner node; else a leaf of that many triangles
  float entry;     // where the ray enters its box
};

// The triangles of one leaf against the ray.
struct Nearest {
  float best;
  int32_t source = -1;
  uint32_t block = 0;
  int lane = -1;
};
inline void TestLeaf(const BvhTriBlock* blocks, uint32_t first, uint32_t count, Vector3 origin,
                                Vector3 direction, TriangleBvh::Sides sides, Float4 tMin, Nearest& nearest) {
  const uint32_t end = first + (count + 3) / 4;
  for (uint32_t b = first; b < end; ++b) {
    float t[4];
    const int bits = BlockFromOrigin(blocks[b], origin).Hits(direction, sides, tMin, nearest.best, t);
    if (bits != 0) TakeNearest(blocks[b], b, bits, t, nearest.best, nearest.source, nearest.block, nearest.lane);
  }
}

}  // namespace

bool TriangleBvh::Raycast(Vector3 origin, Vector3 direction, float tMax, Hit& hit, Sides sides, float tMin) const {
  if (_nodes.empty() || !RayIsValid(origin, direction, tMin, tMax)) return false;
  const BoxRay ray(origin, direction, tMin);
  Nearest nearest{std::min(tMax, std::numeric_limits<float>::max())};
  const BvhNode4* nodes = _nodes.data();
  Pending stack[kStackSize];
  int top = 0;
  Pending current{0, 0, 0.0f};
  for (;;) {
    if (current.count > 0) {
      TestLeaf(_blocks.data(), current.child, current.count, origin, direction, sides, ray.tMin, nearest);
    } else {
      alignas(16) float entry[4];
      const BvhNode4& node = nodes[current.child];
      const int mask = ray.Enter(node, nearest.best, entry);
      if (mask != 0) {
        Pending found[4];
        int n = 0;
        for (int k = 0; k < 4; ++k)
          if ((mask & (1 << k)) != 0) found[n++] = {node.child[k], node.count[k], entry[k]};
        current = QueueNearestLast(found, n, stack, top);
        continue;
      }
    }
    // The next queued item still nearer than the best hit.
    bool more = false;
    while (top > 0 && !more) {
      current = stack[--top];
      more = current.entry <= nearest.best;
    }
    if (!more) break;
  }
  if (nearest.lane < 0) return false;
  hit = HitOf(_blocks[nearest.block], nearest.lane, nearest.best);
  return true;
}

bool TriangleBvh::Occluded(Vector3 origin, Vector3 direction, float tMax, Sides sides, float tMin) const {
  if (_nodes.empty() || !RayIsValid(origin, direction, tMin, tMax)) return false;
  const BoxRay ray(origin, direction, tMin);
  const float best = std::min(tMax, std::numeric_limits<float>::max());
  // Any hit ends the walk, so the order of the children does not matter.
  uint32_t stack[kStackSize];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const BvhNode4& node = _nodes[stack[--top]];
    alignas(16) float entry[4];
    const int mask = ray.Enter(node, best, entry);
    for (int k = 0; k < 4; ++k) {
      if ((mask & (1 << k)) == 0) continue;
      if (node.count[k] == 0) {
        stack[top++] = node.child[k];
        continue;
      }
      const uint32_t end = node.child[k] + (node.count[k] + 3) / 4;
      for (uint32_t b = node.child[k]; b < end; ++b) {
        float t[4];
        if (BlockFromOrigin(_blocks[b], origin).Hits(direction, sides, ray.tMin, best, t) != 0) return true;
      }
    }
  }
  return false;
}

}  // namespace engine
