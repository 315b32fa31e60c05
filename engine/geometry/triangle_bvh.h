// TriangleBvh: an immutable bounding-volume hierarchy over triangles, the one index behind every
// triangle query of the project: the simulated sensors' depth, hit tests and lighting (over a
// world's triangle list) and physics (each mesh collider's ray casts and Bullet's contacts).
//
// Built once, from an indexed mesh or from a list of corners (three per triangle); read-only
// afterwards, so it may be shared between threads and owners. Building validates the input:
// triangles with an index outside the vertex list, a non-finite vertex or (nearly) zero area
// are left out and counted in the BuildReport, as are triangles too large for their normal to
// be computed in single precision. Any finite coordinates are safe, up to the float range.
// A BVH without triangles is valid and is never hit.
//
//   TriangleBvh bvh = TriangleBvh::FromMesh(mesh.vertices(), mesh.triangles());
//   TriangleBvh::Hit hit;
//   if (bvh.Raycast(origin, direction, 10.0f, hit)) ... hit.t, hit.triangle ...
//
// Ray casts measure t in units of the direction's length and report hits with
// tMin <= t <= tMax; a zero or non-finite direction, a non-finite origin or an empty interval
// never hits. The front of a triangle is the side its normal Cross(v1 - v0, v2 - v0) points to.
// A ray through an edge or a corner shared by two triangles hits one of them (a barycentric
// slack of 1e-6 closes the seam). Of hits at the same distance the lowest triangle index wins,
// so the answer never depends on the order the tree is walked in.
//
// Structure: a binary tree by a binned surface-area heuristic (see Split), collapsed into nodes
// of four children whose boxes one SIMD pass tests; leaves hold blocks of four triangles tested
// together. Each triangle's box is widened by the edge slack and a millionth of its
// coordinates, so that every hit lies inside the boxes that lead to it and no walk order (a
// packet's or a single ray's) hides one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/vector3.h"

namespace engine {

namespace geometry_internal {

// Four children side by side, in two cache lines. A slot with count > 0 is a leaf of `count`
// triangles stored in the blocks from `child` on; count 0 is an inner node; an unused slot has
// child 0 (the root, never anyone's child) and an inverted box that no ray overlaps.
struct alignas(64) BvhNode4 {
  float minX[4], minY[4], minZ[4], maxX[4], maxY[4], maxZ[4];
  uint32_t child[4];
  uint32_t count[4];
};

// Four triangles of one leaf, coordinates side by side. An unused lane has source -1 and a
// zero triangle that no ray hits.
struct alignas(16) BvhTriBlock {
  float x0[4], y0[4], z0[4], x1[4], y1[4], z1[4], x2[4], y2[4], z2[4];
  int32_t source[4];
};

}  // namespace geometry_internal

class TriangleBvh {
 public:
  struct BuildReport {
    size_t inputTriangles = 0;
    size_t kept = 0;
    size_t degenerate = 0;      // zero area or too large: harmless, silently dropped
    size_t invalidIndices = 0;  // an index outside the vertex list
    size_t nonFinite = 0;       // a vertex with a NaN or infinite coordinate
    size_t trailing = 0;        // indices (or corners) after the last whole triangle
  };

  struct Hit {
    float t = 0.0f;          // along the ray, in units of the direction's length
    uint32_t triangle = 0;   // index of the triangle in the build input
    Vector3 normal;          // unnormalised geometric normal, Cross(v1 - v0, v2 - v0)
  };

  // Which sides of a triangle a ray may hit.
  enum class Sides { Both, Front, Back };

  // Where the build may split a node. AllAxes makes the better tree for rays from anywhere (a
  // camera in a room). WidestAxis builds faster and suits terrain-like meshes probed from above
  // (environment meshes scanned by vertical rays): a split across the height would leave two
  // children overlapping in plan, both in the way of every vertical ray.
  enum class Split { AllAxes, WidestAxis };

  // Triangle i is vertices[indices[3i]], vertices[indices[3i + 1]], vertices[indices[3i + 2]].
  static TriangleBvh FromMesh(std::span<const Vector3> vertices, std::span<const int> indices,
                              BuildReport* report = nullptr, Split split = Split::AllAxes);
  // Triangle i is corners[3i], corners[3i + 1], corners[3i + 2].
  static TriangleBvh FromTriangles(std::span<const Vector3> corners, BuildReport* report = nullptr,
                                   Split split = Split::AllAxes);

  // Closest hit.
  bool Raycast(Vector3 origin, Vector3 direction, float tMax, Hit& hit, Sides sides = Sides::Both,
               float tMin = 0.0f) const;
  // Whether anything is hit at all; cheaper than Raycast.
  bool Occluded(Vector3 origin, Vector3 direction, float tMax, Sides sides = Sides::Both, float tMin = 0.0f) const;
  // Four rays from one origin at once (a 2 × 2 block of sensor pixels): faster than four
  // Raycast calls for rays that point nearly the same way, with their answers (but that a ray
  // through an edge lying on a box's boundary may name the other triangle of that edge, at
  // the same distance to within rounding). Bit i of the result is set when ray i hit; hits[i]
  // is filled for those.
  uint32_t RaycastPacket(Vector3 origin, const Vector3 directions[4], float tMax, Hit hits[4],
                         Sides sides = Sides::Both, float tMin = 0.0f) const;

  // Calls fn(triangle, v0, v1, v2) for every triangle whose bounds overlap [min, max] (bounds
  // may be infinite; a NaN bound overlaps nothing).
  template <typename Fn>
  void QueryAabb(Vector3 min, Vector3 max, Fn&& fn) const;

  size_t triangleCount() const { return _triangleCount; }
  Vector3 boundsMin() const { return _min; }
  Vector3 boundsMax() const { return _max; }

  // Binary levels at most; past a depth of 48 nodes are halved rather than placed by cost.
  static constexpr int kMaxDepth = 64;
  // Enough for any walk: a four-wide node on the path leaves at most three children queued.
  static constexpr int kStackSize = 3 * kMaxDepth + 4;

 private:
  struct Builder;

  std::vector<geometry_internal::BvhNode4> _nodes;  // the root is node 0
  std::vector<geometry_internal::BvhTriBlock> _blocks;
  size_t _triangleCount = 0;
  Vector3 _min, _max;
};

template <typename Fn>
void TriangleBvh::QueryAabb(Vector3 min, Vector3 max, Fn&& fn) const {
  // A box with a NaN bound overlaps nothing.
  if (_nodes.empty() || !(min.x <= max.x || min.x > max.x) || !(min.y <= max.y || min.y > max.y) ||
      !(min.z <= max.z || min.z > max.z))
    return;
  uint32_t stack[kStackSize];
  int top = 0;
  stack[top++] = 0;
  while (top > 0) {
    const geometry_internal::BvhNode4& node = _nodes[stack[--top]];
    for (int k = 0; k < 4; ++k) {
      if (node.minX[k] > max.x || node.maxX[k] < min.x || node.minY[k] > max.y || node.maxY[k] < min.y ||
          node.minZ[k] > max.z || node.maxZ[k] < min.z)
        continue;
      if (node.count[k] == 0) {
        // An unused slot (child 0 is the root, never a child) is passed over even by a query
        // box that reaches infinity, which its inverted box does not keep out.
        if (node.child[k] != 0) stack[top++] = node.child[k];
        continue;
      }
      const uint32_t blocks = (node.count[k] + 3) / 4;
      for (uint32_t b = node.child[k]; b < node.child[k] + blocks; ++b) {
        const geometry_internal::BvhTriBlock& t = _blocks[b];
        for (int l = 0; l < 4; ++l) {
          if (t.source[l] < 0) continue;
          Vector3 v0{t.x0[l], t.y0[l], t.z0[l]}, v1{t.x1[l], t.y1[l], t.z1[l]}, v2{t.x2[l], t.y2[l], t.z2[l]};
          if (std::min({v0.x, v1.x, v2.x}) <= max.x && std::max({v0.x, v1.x, v2.x}) >= min.x &&
              std::min({v0.y, v1.y, v2.y}) <= max.y && std::max({v0.y, v1.y, v2.y}) >= min.y &&
              std::min({v0.z, v1.z, v2.z}) <= max.z && std::max({v0.z, v1.z, v2.z}) >= min.z)
            fn(static_cast<uint32_t>(t.source[l]), v0, v1, v2);
        }
      }
    }
  }
}

}  // namespace engine
