// TriangleBvh: a bounding-volume hierarchy over the simulated world's triangles, the index that
// every simulated sensor ray, hit test and visibility check goes through.
//
// Built once from world-space triangles (three positions each); read-only afterwards, so one
// BVH serves every device of a world. Nodes are split by a binned surface-area heuristic and
// leaves hold up to four triangles. Ray casts are two-sided (a sensor sees a surface from either
// side) and report the index of the triangle hit in the build input and the distance in units
// of the direction's length: cast with a camera-space direction whose forward component is 1 and `t` is
// the depth along the camera's forward axis.

#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/vector3.h"

namespace arplatform::sim {

struct BvhHit {
  float t = 0.0f;
  uint32_t triangle = 0;  // index in the build input (position index / 3)
};

class TriangleBvh {
 public:
  // `positions` holds three vertices per triangle. Degenerate or non-finite triangles are kept
  // out of the tree (they can never be hit).
  void Build(std::span<const engine::Vector3> positions);

  // Closest hit with tMin < t <= tMax; false for a miss, a zero or non-finite direction.
  bool Raycast(engine::Vector3 origin, engine::Vector3 direction, float tMax, BvhHit& hit, float tMin = 1e-5f) const;
  // Four rays from one origin at once (a 2 × 2 block of sensor pixels): much faster than four
  // Raycast calls for rays that point nearly the same way. Bit i of the result is set when ray i
  // hit; hits[i] is filled for those. Same results as Raycast for each ray.
  uint32_t RaycastPacket(engine::Vector3 origin, const engine::Vector3 directions[4], float tMax, BvhHit hits[4],
                         float tMin = 1e-5f) const;
  // Whether anything lies on the segment (tMin, tMax]; cheaper than Raycast.
  bool Occluded(engine::Vector3 origin, engine::Vector3 direction, float tMax, float tMin = 1e-5f) const;

  size_t triangleCount() const { return _tris.size(); }
  size_t nodeCount() const { return _nodes.size(); }
  engine::Vector3 boundsMin() const { return _nodes.empty() ? engine::Vector3{} : _nodes[0].min; }
  engine::Vector3 boundsMax() const { return _nodes.empty() ? engine::Vector3{} : _nodes[0].max; }

 private:
  // Inner node: children at `index` and `index + 1`, `count` = 0. Leaf: triangles at
  // [index, index + count).
  struct Node {
    engine::Vector3 min;
    uint32_t index = 0;
    engine::Vector3 max;
    uint32_t count = 0;
  };
  // Precomputed for the Möller–Trumbore test.
  struct Tri {
    engine::Vector3 v0, e1, e2;
    uint32_t source;  // the triangle's source index
  };
  struct Item {
    engine::Vector3 min, max, centre;
    uint32_t source;
  };

  void Split(uint32_t nodeIndex, std::vector<Item>& items, uint32_t begin, uint32_t end,
             std::span<const engine::Vector3> positions, int depth);
  template <bool AnyHit>
  bool Traverse(engine::Vector3 origin, engine::Vector3 direction, float tMin, float tMax, BvhHit* hit) const;

  std::vector<Node> _nodes;
  std::vector<Tri> _tris;
};

}  // namespace arplatform::sim
