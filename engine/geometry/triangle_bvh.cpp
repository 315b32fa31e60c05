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

}  // namespace

bool TriangleBvh::Raycast(Vector3 origin, Vector3 direction, float tMax, Hit& hit, Sides sides, float tMin) const {
  if (_nodes.empty() || !RayIsValid(origin, direction, tMin, tMax)) return false;
  const BoxRay ray(origin, direction, tMin);
  float best = std::min(tMax, std::numeric_limits<float>::max());
  int32_t bestSource = -1;
  uint32_t bestBlock = 0;
  int bestLane = -1;
  Pending stack[kStackSize];
  int top = 0;
  Pending current{0, 0, 0.0f};
  for (;;) {
    if (current.count > 0) {
      const uint32_t end = current.child + (current.count + 3) / 4;
      for (uint32_t b = current.child; b < end; ++b) {
        float t[4];
        const int bits = BlockFromOrigin(_blocks[b], origin).Hits(direction, sides, ray.tMin, best, t);
        if (bits != 0) TakeNearest(_blocks[b], b, bits, t, best, bestSource, bestBlock, bestLane);
      }
    } else {
      alignas(16) float entry[4];
      const BvhNode4& node = _nodes[current.child];
      const int mask = ray.Enter(node, best, entry);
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
      more = current.entry <= best;
    }
    if (!more) break;
  }
  if (bestLane < 0) return false;
  hit = HitOf(_blocks[bestBlock], bestLane, best);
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
