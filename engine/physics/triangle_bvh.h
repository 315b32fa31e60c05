// TriangleBvh: an immutable bounding-volume hierarchy over a triangle mesh, built once from an
// engine mesh's vertices and indices. It serves both the ray casts against mesh colliders and
// Bullet's contact generation (through TriangleMeshShape), so each mesh is indexed only once.
//
// Building validates the input: triangles with an index outside the vertex list, with a
// non-finite vertex, or with (nearly) zero area are left out and counted in the BuildReport.
// A BVH with no triangles left is valid and is simply never hit.
// The structure is read-only after Build and can be shared between colliders.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/vector3.h"

namespace engine::physics_internal {

class TriangleBvh {
 public:
  struct BuildReport {
    size_t inputTriangles = 0;
    size_t kept = 0;
    size_t degenerate = 0;       // zero area: harmless, silently dropped
    size_t invalidIndices = 0;   // an index outside the vertex list
    size_t nonFinite = 0;        // a vertex with a NaN or infinite coordinate
    size_t trailingIndices = 0;  // indices after the last whole triangle
  };

  struct RayHit {
    float t = 0.0f;         // along the ray, in units of the direction's length
    int triangle = -1;      // index of the triangle in the source index list (index / 3)
    Vector3 normal;         // unnormalised geometric normal, Cross(v1 - v0, v2 - v0)
  };

  static std::shared_ptr<const TriangleBvh> Build(const std::vector<Vector3>& vertices,
                                                  const std::vector<int>& triangles, BuildReport& report);

  // Which sides of a triangle a ray may hit; the front is the side the geometric normal points to.
  enum class Sides { Both, Front, Back };

  // Closest hit with 0 <= t <= tMax.
  bool Raycast(Vector3 origin, Vector3 direction, float tMax, Sides sides, RayHit& hit) const;

  // Calls fn(sourceTriangle, v0, v1, v2) for every triangle whose bounds overlap [min, max].
  template <typename Fn>
  void QueryAabb(Vector3 min, Vector3 max, Fn&& fn) const;

  size_t triangleCount() const { return _triangleCount; }
  Vector3 boundsMin() const { return _min; }
  Vector3 boundsMax() const { return _max; }

 private:
  // Built first as a binary tree (surface-area heuristic), then collapsed into four-wide nodes.
  struct BinaryNode {
    Vector3 min;
    uint32_t leftOrFirst = 0;  // inner: left child (the right one follows); leaf: first triangle
    Vector3 max;
    uint32_t count = 0;        // triangles of a leaf; 0 for an inner node
  };
  // Four children side by side, so one SIMD pass tests all their boxes; two cache lines. A slot
  // with count > 0 is a leaf of `count` triangles stored in the blocks from `child` on; count 0
  // is an inner node; an unused slot has an inverted box that no ray or query overlaps.
  struct alignas(64) Node4 {
    float minX[4], minY[4], minZ[4], maxX[4], maxY[4], maxZ[4];
    uint32_t child[4];
    uint32_t count[4];
  };
  // Four triangles of one leaf, coordinates side by side for a four-wide intersection test. An
  // unused lane has source -1 and a zero triangle that no ray hits.
  struct alignas(16) TriBlock {
    float x0[4], y0[4], z0[4], x1[4], y1[4], z1[4], x2[4], y2[4], z2[4];
    int32_t source[4];
  };
  struct Tri {
    Vector3 v0, v1, v2;
  };
  struct BuildItem;

  static void BuildBinary(std::vector<BinaryNode>& nodes, uint32_t index, std::vector<BuildItem>& items,
                          uint32_t begin, uint32_t end, int depth);
  uint32_t Collapse(const std::vector<BinaryNode>& binary, uint32_t index, const std::vector<Tri>& tris,
                    const std::vector<int>& source, const std::vector<BuildItem>& items);
  static void TestBlock(const TriBlock& t, uint32_t block, Vector3 origin, Vector3 direction, Sides sides,
                        float& best, uint32_t& bestBlock, int& bestLane);
  uint32_t AppendLeaf(uint32_t first, uint32_t count, const std::vector<Tri>& tris, const std::vector<int>& source,
                      const std::vector<BuildItem>& items);

  std::vector<Node4> _nodes;  // the root is node 0
  std::vector<TriBlock> _blocks;
  size_t _triangleCount = 0;
  Vector3 _min, _max;
};

// Deep enough for any tree the build makes: depth is capped at 40 and a node adds at most 3.
inline constexpr int kTriangleBvhStack = 128;

template <typename Fn>
void TriangleBvh::QueryAabb(Vector3 min, Vector3 max, Fn&& fn) const {
  if (_nodes.empty()) return;
  uint32_t stack[kTriangleBvhStack];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const Node4& node = _nodes[stack[--top]];
    for (int k = 0; k < 4; ++k) {
      if (node.minX[k] > max.x || node.maxX[k] < min.x || node.minY[k] > max.y || node.maxY[k] < min.y ||
          node.minZ[k] > max.z || node.maxZ[k] < min.z)
        continue;
      if (node.count[k] == 0) {
        stack[top++] = node.child[k];
        continue;
      }
      const uint32_t blocks = (node.count[k] + 3) / 4;
      for (uint32_t b = node.child[k]; b < node.child[k] + blocks; ++b) {
        const TriBlock& t = _blocks[b];
        for (int l = 0; l < 4; ++l) {
          if (t.source[l] < 0) continue;
          Vector3 v0{t.x0[l], t.y0[l], t.z0[l]}, v1{t.x1[l], t.y1[l], t.z1[l]}, v2{t.x2[l], t.y2[l], t.z2[l]};
          if (std::min({v0.x, v1.x, v2.x}) <= max.x && std::max({v0.x, v1.x, v2.x}) >= min.x &&
              std::min({v0.y, v1.y, v2.y}) <= max.y && std::max({v0.y, v1.y, v2.y}) >= min.y &&
              std::min({v0.z, v1.z, v2.z}) <= max.z && std::max({v0.z, v1.z, v2.z}) >= min.z)
            fn(t.source[l], v0, v1, v2);
        }
      }
    }
  }
}

}  // namespace engine::physics_internal
