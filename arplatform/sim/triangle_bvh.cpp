/*
 * Sorts triangles into a binary tree of boxes, so that a ray query can skip whole groups whose box
 * it misses. Build filters the triangles and starts Split, which recursively reorders one item
 * list and appends the triangles leaf by leaf. Raycast and Occluded share Traverse, specialised at
 * compile time for the nearest hit or for any hit. Until Build has stored a triangle, queries
 * report no hit. A node's count tells its kind: above zero, index is its first triangle; at zero,
 * index is the left of two neighbouring children.
 */
#include "arplatform/sim/triangle_bvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace arplatform::sim {

using engine::Vector3;

namespace {

constexpr int kBins = 12;
constexpr uint32_t kLeafSize = 4;
// Below this depth SAH decides; deeper, lists are halved, so the depth stays under 64.
constexpr int kMaxSahDepth = 40;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Half the surface is enough, since costs are just compared. An empty box holds infinities, so
// callers check the count first.
float HalfArea(Vector3 min, Vector3 max) {
  Vector3 d = max - min;
  return d.x * d.y + d.y * d.z + d.z * d.x;
}

// The bin of a centroid coordinate, in double precision so that spans near the float range
// neither overflow to infinity nor turn into NaN; always within [0, kBins).
struct Binner {
  // high must exceed low, or the scale divides by zero. For 0 to 6 the scale is 2: 3.2 falls in
  // bin 6, and 6 gives 12, held to bin 11.
  double lo = 0.0, scale = 0.0;
  Binner(float low, float high) : lo(low), scale(kBins / (static_cast<double>(high) - low)) {}
  int operator()(float v) const {
    double b = (static_cast<double>(v) - lo) * scale;
    return b >= 0.0 ? (b < kBins - 1 ? static_cast<int>(b) : kBins - 1) : 0;
  }
};

}  // namespace

void TriangleBvh::Build(std::span<const Vector3> positions) {
  _nodes.clear();
  _tris.clear();
  std::vector<Item> items;
  items.reserve(positions.size() / 3);
  for (size_t i = 0; i + 2 < positions.size(); i += 3) {
    Vector3 a = positions[i], b = positions[i + 1], c = positions[i + 2];
    if (!a.IsFinite() || !b.IsFinite() || !c.IsFinite()) continue;
    // Zero area, or edges so long that the intersection test would overflow.
    const float area2 = Vector3::Cross(b - a, c - a).sqrMagnitude();
    // area2 is the squared length of the cross product, so 1e-16 stands for an area of 5e-9. The
    // negated test also rejects NaN.
    if (!(area2 >= 1e-16f) || !std::isfinite(area2)) continue;
    Item it;
    it.min = Vector3::Min(a, Vector3::Min(b, c));
    it.max = Vector3::Max(a, Vector3::Max(b, c));
    it.centre = it.min * 0.5f + it.max * 0.5f;  // halves first: no overflow near the float range
    // The number in the caller's list, which counts skipped triangles too, so a hit can be traced
    // back to it.
    it.source = static_cast<uint32_t>(i / 3);
    items.push_back(it);
  }
  if (items.empty()) return;
  // n triangles need at most n leaves and 2n − 1 nodes, so neither list regrows while Split fills
  // them.
  _nodes.reserve(items.size() * 2);
  _tris.reserve(items.size());
  _nodes.emplace_back();
  Split(0, items, 0, static_cast<uint32_t>(items.size()), positions, 0);
}

// Fills the existing node nodeIndex from items[begin, end), which must not be empty, and reorders
// just that range. Nodes are reached by index because the recursion appends to _nodes.
void TriangleBvh::Split(uint32_t nodeIndex, std::vector<Item>& items, uint32_t begin, uint32_t end,
                        std::span<const Vector3> positions, int depth) {
  Vector3 bmin{kInf, kInf, kInf}, bmax{-kInf, -kInf, -kInf};
  Vector3 cmin = bmin, cmax = bmax;
  for (uint32_t i = begin; i < end; ++i) {
    bmin = Vector3::Min(bmin, items[i].min);
    bmax = Vector3::Max(bmax, items[i].max);
    cmin = Vector3::Min(cmin, items[i].centre);
    cmax = Vector3::Max(cmax, items[i].centre);
  }
  _nodes[nodeIndex].min = bmin;
  _nodes[nodeIndex].max = bmax;
  const uint32_t count = end - begin;

  auto makeLeaf = [&] {
    Node& n = _nodes[nodeIndex];
    n.index = static_cast<uint32_t>(_tris.size());
    n.count = count;
    for (uint32_t i = begin; i < end; ++i) {
      uint32_t k = items[i].source;
      Vector3 a = positions[k * 3], b = positions[k * 3 + 1], c = positions[k * 3 + 2];
      _tris.push_back({a, b - a, c - a, k});
    }
  };
  if (count <= kLeafSize) return makeLeaf();

  // Binned SAH over the centroid bounds: the cheapest split of any axis.
  int bestAxis = -1, bestBin = 0;
  float bestCost = kInf;
  for (int axis = 0; axis < 3; ++axis) {
    float lo = cmin[axis], hi = cmax[axis];
    if (!(static_cast<double>(hi) - lo >= 1e-7)) continue;
    struct Bin {
      Vector3 min{kInf, kInf, kInf}, max{-kInf, -kInf, -kInf};
      uint32_t n = 0;
    } bins[kBins];
    const Binner binOf(lo, hi);
    for (uint32_t i = begin; i < end; ++i) {
      int b = binOf(items[i].centre[axis]);
      bins[b].min = Vector3::Min(bins[b].min, items[i].min);
      bins[b].max = Vector3::Max(bins[b].max, items[i].max);
      ++bins[b].n;
    }
    // Entry b describes bins 0 to b together, so the sweep back from the right can price a split
    // without rescanning the left side.
    float leftArea[kBins - 1];
    uint32_t leftCount[kBins - 1];
    Vector3 mn{kInf, kInf, kInf}, mx{-kInf, -kInf, -kInf};
    uint32_t n = 0;
    for (int b = 0; b < kBins - 1; ++b) {
      mn = Vector3::Min(mn, bins[b].min);
      mx = Vector3::Max(mx, bins[b].max);
      n += bins[b].n;
      leftArea[b] = n > 0 ? HalfArea(mn, mx) : 0.0f;
      leftCount[b] = n;
    }
    mn = {kInf, kInf, kInf};
    mx = {-kInf, -kInf, -kInf};
    n = 0;
    for (int b = kBins - 1; b > 0; --b) {
      mn = Vector3::Min(mn, bins[b].min);
      mx = Vector3::Max(mx, bins[b].max);
      n += bins[b].n;
      // A split with an empty side separates nothing. Otherwise b is the first bin on the right: 3
      // triangles under area 2 and 5 under area 1 cost 11.
      if (n == 0 || leftCount[b - 1] == 0) continue;
      float cost = leftArea[b - 1] * static_cast<float>(leftCount[b - 1]) + HalfArea(mn, mx) * static_cast<float>(n);
      if (cost < bestCost) {
        bestCost = cost;
        bestAxis = axis;
        bestBin = b;
      }
    }
  }

  uint32_t mid;
  if (bestAxis < 0 || depth >= kMaxSahDepth) {
    // All centroids coincide, or the tree grows too deep for the traversal stack: halve the list.
    mid = begin + count / 2;
    bestAxis = 0;
  } else {
    float leafCost = HalfArea(bmin, bmax) * static_cast<float>(count);
    // A leaf may hold up to 16 triangles if no split is cheaper; larger lists are divided
    // regardless.
    if (count <= 16 && bestCost >= leafCost) return makeLeaf();
    const Binner binOf(cmin[bestAxis], cmax[bestAxis]);
    auto* split = std::partition(items.data() + begin, items.data() + end,
                                 [&](const Item& it) { return binOf(it.centre[bestAxis]) < bestBin; });
    mid = static_cast<uint32_t>(split - items.data());
    // Both halves must be non-empty, or the recursion would not end.
    if (mid == begin || mid == end) mid = begin + count / 2;
  }

  // Both children are appended before either is filled, so they stay neighbours and the right one
  // is index + 1.
  uint32_t left = static_cast<uint32_t>(_nodes.size());
  _nodes.emplace_back();
  _nodes.emplace_back();
  _nodes[nodeIndex].index = left;
  _nodes[nodeIndex].count = 0;
  Split(left, items, begin, mid, positions, depth + 1);
  Split(left + 1, items, mid, end, positions, depth + 1);
}

// t counts in lengths of direction, which is not normalized: with length 2, a surface 6 away gives
// t = 3. tMin is exclusive, tMax inclusive, and hit stays untouched on a miss.
bool TriangleBvh::Raycast(Vector3 origin, Vector3 direction, float tMax, BvhHit& hit, float tMin) const {
  return Traverse<false>(origin, direction, tMin, tMax, &hit);
}

bool TriangleBvh::Occluded(Vector3 origin, Vector3 direction, float tMax, float tMin) const {
  return Traverse<true>(origin, direction, tMin, tMax, nullptr);
}

namespace {

inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }

}  // namespace

template <bool AnyHit>
bool TriangleBvh::Traverse(Vector3 o, Vector3 d, float tMin, float tMax, BvhHit* out) const {
  if (_nodes.empty() || !o.IsFinite() || !d.IsFinite() || d.sqrMagnitude() == 0.0f || !(tMax > tMin)) return false;
  const float ix = 1.0f / d.x, iy = 1.0f / d.y, iz = 1.0f / d.z;
  const float ox = o.x * ix, oy = o.y * iy, oz = o.z * iz;
  float best = tMax;
  bool found = false;
  uint32_t bestTri = 0;

  // Entry distance of the ray into a node's box, or infinity when it misses (or lies beyond
  // the best hit so far).
  auto enter = [&](const Node& n) {
    float x0 = n.min.x * ix - ox, x1 = n.max.x * ix - ox;
    float y0 = n.min.y * iy - oy, y1 = n.max.y * iy - oy;
    float z0 = n.min.z * iz - oz, z1 = n.max.z * iz - oz;
    float t0 = Max(Max(Min(x0, x1), Min(y0, y1)), Max(Min(z0, z1), tMin));
    float t1 = Min(Min(Max(x0, x1), Max(y0, y1)), Min(Max(z0, z1), best));
    return t0 <= t1 ? t0 : kInf;
  };

  struct Entry {
    uint32_t node;
    float t;
  };
  // At most one sibling waits per level, so the tree's depth bounds the use; kMaxSahDepth and this
  // size belong together.
  Entry stack[64];
  int top = 0;
  if (enter(_nodes[0]) == kInf) return false;
  uint32_t current = 0;
  for (;;) {
    const Node& node = _nodes[current];
    if (node.count > 0) {
      for (uint32_t i = node.index, e = node.index + node.count; i < e; ++i) {
        const Tri& tri = _tris[i];
        Vector3 p = Vector3::Cross(d, tri.e2);
        float det = Vector3::Dot(tri.e1, p);
        // The ray runs nearly parallel to the triangle's plane. Larger values of either sign pass,
        // so triangles are hit from both sides.
        if (det > -1e-12f && det < 1e-12f) continue;
        float inv = 1.0f / det;
        Vector3 s = o - tri.v0;
        float u = Vector3::Dot(s, p) * inv;
        if (u < 0.0f || u > 1.0f) continue;
        Vector3 q = Vector3::Cross(s, tri.e1);
        float v = Vector3::Dot(d, q) * inv;
        // u and v weigh the second and third corner, so their sum may not pass 1: 0.7 and 0.5 lie
        // outside.
        if (v < 0.0f || u + v > 1.0f) continue;
        float t = Vector3::Dot(tri.e2, q) * inv;
        if (t <= tMin || t > best) continue;
        if constexpr (AnyHit) return true;
        best = t;
        bestTri = tri.source;
        found = true;
      }
    } else {
      uint32_t a = node.index, b = node.index + 1;
      float ta = enter(_nodes[a]), tb = enter(_nodes[b]);
      if (tb < ta) {
        std::swap(a, b);
        std::swap(ta, tb);
      }
      if (ta != kInf) {
        // The nearer child now, the other for later.
        if (tb != kInf) stack[top++] = {b, tb};
        current = a;
        continue;
      }
    }
    // The next node that can still hold a closer hit.
    for (;;) {
      if (top == 0) goto done;
      const Entry& e = stack[--top];
      // best may have shrunk since the push: a box entered at t = 5 is dropped once a hit at 3 is
      // known.
      if (e.t <= best) {
        current = e.node;
        break;
      }
    }
  }
done:
  if constexpr (!AnyHit) {
    if (found) {
      out->t = best;
      out->triangle = bestTri;
    }
  }
  // An any-hit search that gets here found nothing, since a hit returns at once.
  return found;
}

template bool TriangleBvh::Traverse<true>(Vector3, Vector3, float, float, BvhHit*) const;
template bool TriangleBvh::Traverse<false>(Vector3, Vector3, float, float, BvhHit*) const;

}  // namespace arplatform::sim
