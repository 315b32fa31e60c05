// Building a TriangleBvh: validation, a binned surface-area-heuristic binary tree, and its
// collapse into four-wide nodes with triangles in blocks of four.
#include "engine/physics/triangle_bvh.h"

#include <algorithm>
#include <cmath>
#include <limits>


namespace engine::physics_internal {

namespace {

// A full leaf exactly fills one TriBlock.
constexpr uint32_t kLeafSize = 4;
// Bounds the recursion and the traversal stack, whose size in the header is derived from it.
constexpr int kMaxDepth = 40;
// Twelve bins give eleven candidate split planes.
constexpr int kBins = 12;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Inputs are finite here, so plain comparisons serve (Vector3::Min calls out to fmin).
inline Vector3 Lower(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
inline Vector3 Upper(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

// Starts inverted, so the first Grow sets both corners and merging an empty box changes nothing.
struct Box {
  Vector3 min{kInf, kInf, kInf};
  Vector3 max{-kInf, -kInf, -kInf};
  void Grow(Vector3 p) {
    min = Lower(min, p);
    max = Upper(max, p);
  }
  void Grow(const Box& b) {
    min = Lower(min, b.min);
    max = Upper(max, b.max);
  }
  // Half the surface area is enough, because the areas are only compared with one another: a 1 × 2
  // × 3 box gives 2 + 6 + 3 = 11.
  float HalfArea() const {
    Vector3 e = max - min;
    // An empty box has extents of minus infinity, whose products would be plus infinity. Testing x
    // suffices, since Grow updates all three axes together.
    if (!(e.x >= 0.0f)) return 0.0f;
    return e.x * e.y + e.y * e.z + e.z * e.x;
  }
};

}  // namespace

// The build reorders these small records and leaves the triangles in place; tri is the index into
// the filtered list. The centroid is the centre of the bounds, not the mean of the corners.
struct TriangleBvh::BuildItem {
  Box bounds;
  Vector3 centroid;
  uint32_t tri = 0;
};

// Filters the input, builds the binary tree over the kept triangles, then collapses it. Whatever
// report held before is overwritten.
std::shared_ptr<const TriangleBvh> TriangleBvh::Build(const std::vector<Vector3>& vertices,
                                                      const std::vector<int>& triangles, BuildReport& report) {
  report = {};
  // Eight indices, for example, make two triangles and two trailing indices.
  report.inputTriangles = triangles.size() / 3;
  report.trailingIndices = triangles.size() % 3;
  auto bvh = std::shared_ptr<TriangleBvh>(new TriangleBvh());
  std::vector<Tri> tris;
  std::vector<int> source;
  tris.reserve(report.inputTriangles);
  source.reserve(report.inputTriangles);
  const int64_t count = static_cast<int64_t>(vertices.size());
  for (size_t t = 0; t < report.inputTriangles; ++t) {
    int i0 = triangles[t * 3], i1 = triangles[t * 3 + 1], i2 = triangles[t * 3 + 2];
    // The indices must pass before they are used to read the vertices.
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count) {
      ++report.invalidIndices;
      continue;
    }
    Vector3 a = vertices[static_cast<size_t>(i0)], b = vertices[static_cast<size_t>(i1)],
            c = vertices[static_cast<size_t>(i2)];
    if (!a.IsFinite() || !b.IsFinite() || !c.IsFinite()) {
      ++report.nonFinite;
      continue;
    }
    Vector3 e1 = b - a, e2 = c - a, e3 = c - b;
    float n2 = Vector3::Cross(e1, e2).sqrMagnitude();
    // The test is relative, so it does not depend on the mesh's scale: both sides grow with the
    // fourth power of length. With a longest edge of 1 the height must exceed about 1e-6. The
    // negated comparison also rejects NaN, and a squared area that overflows is counted as
    // degenerate too.
    float longest = std::max(e1.sqrMagnitude(), std::max(e2.sqrMagnitude(), e3.sqrMagnitude()));
    // Zero area, or a sliver so thin that its normal is meaningless.
    if (!(n2 > 1e-12f * longest * longest) || !std::isfinite(n2)) {
      ++report.degenerate;
      continue;
    }
    tris.push_back({a, b, c});
    // Dropped triangles shift the later ones, so the original number is kept: if triangle 0 is
    // left out, tris[0] has source 1.
    source.push_back(static_cast<int>(t));
  }
  report.kept = tris.size();
  // With no nodes, Raycast and QueryAabb return at once.
  if (tris.empty()) return bvh;

  std::vector<BuildItem> items(tris.size());
  Box all;
  for (uint32_t i = 0; i < items.size(); ++i) {
    Box b;
    b.Grow(tris[i].v0);
    b.Grow(tris[i].v1);
    b.Grow(tris[i].v2);
    items[i] = {b, b.min * 0.5f + b.max * 0.5f, i};  // halves first: no overflow near the float range
    all.Grow(b);
  }
  bvh->_min = all.min;
  bvh->_max = all.max;
  std::vector<BinaryNode> binary;
  binary.reserve(tris.size() / 2 + 1);
  // BuildBinary writes into an existing node, so the root has to be added first.
  binary.emplace_back();
  BuildBinary(binary, 0, items, 0, static_cast<uint32_t>(items.size()), 0);
  bvh->_nodes.reserve(binary.size() / 3 + 1);
  bvh->_blocks.reserve(tris.size() / 4 + binary.size() / 4 + 1);
  bvh->_triangleCount = tris.size();
  // Runs once the items have their final order, because leaves refer to ranges of items. Its first
  // node lands at index 0, where the traversals start.
  bvh->Collapse(binary, 0, tris, source, items);
  return bvh;
}

void TriangleBvh::BuildBinary(std::vector<BinaryNode>& nodes, uint32_t index, std::vector<BuildItem>& items,
                              uint32_t begin, uint32_t end, int depth) {
  // The first box becomes the node's bounds; the second, over centroids alone, guides the split.
  Box bounds, centroids;
  for (uint32_t i = begin; i < end; ++i) {
    bounds.Grow(items[i].bounds);
    centroids.Grow(items[i].centroid);
  }
  nodes[index].min = bounds.min;
  nodes[index].max = bounds.max;
  const uint32_t n = end - begin;
  // At the depth limit a leaf takes all that is left and may hold more than four triangles.
  if (n <= kLeafSize || depth >= kMaxDepth) {
    nodes[index].leftOrFirst = begin;
    nodes[index].count = n;
    return;
  }

  // Binned surface-area heuristic over the axis of largest centroid spread.
  Vector3 extent = centroids.max - centroids.min;
  int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  // In double precision, so spans near the float range neither overflow nor turn into NaN.
  const double lo = centroids.min[axis], span = static_cast<double>(centroids.max[axis]) - lo;
  uint32_t mid = begin;
  if (span > 0.0) {
    auto binOf = [&](const BuildItem& it) {
      // With lo = 0 and span = 6, a centroid at 2.6 gives 5.2 and goes to bin 5; one at 6 gives 12
      // and is held to bin 11. The range is checked before the cast, as converting an out-of-range
      // double to int is undefined.
      double b = (it.centroid[axis] - lo) / span * kBins;
      return b >= 0.0 ? (b < kBins - 1 ? static_cast<int>(b) : kBins - 1) : 0;
    };
    Box binBox[kBins];
    uint32_t binCount[kBins] = {};
    for (uint32_t i = begin; i < end; ++i) {
      int b = binOf(items[i]);
      binBox[b].Grow(items[i].bounds);
      ++binCount[b];
    }
    float leftArea[kBins - 1], rightArea[kBins - 1];
    uint32_t leftCount[kBins - 1], rightCount[kBins - 1];
    Box acc;
    uint32_t c = 0;
    // Sweeps from the left: entry i describes bins 0 to i.
    for (int i = 0; i < kBins - 1; ++i) {
      acc.Grow(binBox[i]);
      c += binCount[i];
      leftArea[i] = acc.HalfArea();
      leftCount[i] = c;
    }
    acc = Box{};
    c = 0;
    // Sweeps from the right: entry i describes bins i + 1 to 11, the other side of the same plane.
    for (int i = kBins - 1; i > 0; --i) {
      acc.Grow(binBox[i]);
      c += binCount[i];
      rightArea[i - 1] = acc.HalfArea();
      rightCount[i - 1] = c;
    }
    float bestCost = std::numeric_limits<float>::max();
    int bestSplit = -1;
    for (int i = 0; i < kBins - 1; ++i) {
      // A split must leave triangles on both sides; an empty child would have count 0 and be taken
      // for an inner node.
      if (leftCount[i] == 0 || rightCount[i] == 0) continue;
      // Area times count on each side: half-areas 2 and 4 with 3 and 5 triangles cost 26. The
      // parent's area would divide every candidate alike, so it is left out.
      float cost = leftArea[i] * static_cast<float>(leftCount[i]) + rightArea[i] * static_cast<float>(rightCount[i]);
      if (cost < bestCost) {
        bestCost = cost;
        bestSplit = i;
      }
    }
    // If every cost overflows, no split is chosen and the halving below takes over.
    if (bestSplit >= 0) {
      // Reusing binOf puts each item on the side where it was counted, so neither part is empty.
      auto it = std::partition(items.begin() + begin, items.begin() + end,
                               [&](const BuildItem& item) { return binOf(item) <= bestSplit; });
      mid = static_cast<uint32_t>(it - items.begin());
    }
  }
  if (mid == begin || mid == end) {
    // Centroids that coincide or fall into one bin: split the run in half by position.
    mid = begin + n / 2;
    // At least five items reach this point, so both halves have some. Equal centroids are ordered
    // by triangle index, which makes the comparison a strict total order.
    std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                     [&](const BuildItem& a, const BuildItem& b) {
                       if (a.centroid[axis] != b.centroid[axis]) return a.centroid[axis] < b.centroid[axis];
                       return a.tri < b.tri;
                     });
  }
  // Both children are added before either recursion, so they stay adjacent and the left index
  // alone locates the pair. Growing the vector can move it, hence nodes[index] instead of a held
  // reference.
  uint32_t left = static_cast<uint32_t>(nodes.size());
  nodes.emplace_back();
  nodes.emplace_back();
  nodes[index].leftOrFirst = left;
  nodes[index].count = 0;
  BuildBinary(nodes, left, items, begin, mid, depth + 1);
  BuildBinary(nodes, left + 1, items, mid, end, depth + 1);
}

// Copies a run of items into new blocks and returns the index of the first. Six triangles take two
// blocks, the second with two unused lanes.
uint32_t TriangleBvh::AppendLeaf(uint32_t first, uint32_t count, const std::vector<Tri>& tris,
                                 const std::vector<int>& source, const std::vector<BuildItem>& items) {
  const uint32_t start = static_cast<uint32_t>(_blocks.size());
  for (uint32_t i = 0; i < count; i += 4) {
    TriBlock block{};
    for (uint32_t l = 0; l < 4; ++l) {
      block.source[l] = -1;
      // Carries on instead of breaking off, so that each remaining lane also gets source -1.
      if (i + l >= count) continue;
      uint32_t t = items[first + i + l].tri;
      const Tri& tri = tris[t];
      block.x0[l] = tri.v0.x, block.y0[l] = tri.v0.y, block.z0[l] = tri.v0.z;
      block.x1[l] = tri.v1.x, block.y1[l] = tri.v1.y, block.z1[l] = tri.v1.z;
      block.x2[l] = tri.v2.x, block.y2[l] = tri.v2.y, block.z2[l] = tri.v2.z;
      block.source[l] = source[t];
    }
    _blocks.push_back(block);
  }
  return start;
}

uint32_t TriangleBvh::Collapse(const std::vector<BinaryNode>& binary, uint32_t index, const std::vector<Tri>& tris,
                               const std::vector<int>& source, const std::vector<BuildItem>& items) {
  // Gather up to four descendants by opening the largest inner child until four are found.
  uint32_t kids[4];
  int n = 0;
  // Applies only to a root that is itself a leaf, since the recursion below enters inner nodes
  // only.
  if (binary[index].count > 0) {
    kids[n++] = index;
  } else {
    kids[n++] = binary[index].leftOrFirst;
    kids[n++] = binary[index].leftOrFirst + 1;
  }
  while (n < 4) {
    int pick = -1;
    // Starts below zero, so an inner child with zero area can still be opened.
    float largest = -1.0f;
    for (int k = 0; k < n; ++k) {
      const BinaryNode& c = binary[kids[k]];
      if (c.count > 0) continue;
      Box b{c.min, c.max};
      if (b.HalfArea() > largest) {
        largest = b.HalfArea();
        pick = k;
      }
    }
    // Only leaves remain, so the node keeps fewer than four children.
    if (pick < 0) break;
    uint32_t left = binary[kids[pick]].leftOrFirst;
    // The left grandchild takes the opened node's place and the right one is appended, so each
    // round adds one child.
    kids[pick] = left;
    kids[n++] = left + 1;
  }
  const uint32_t self = static_cast<uint32_t>(_nodes.size());
  _nodes.emplace_back();
  {
    Node4& node = _nodes[self];
    for (int k = 0; k < 4; ++k) {
      // Every slot starts inverted; those beyond n stay so and are skipped by rays and queries.
      node.minX[k] = node.minY[k] = node.minZ[k] = kInf;
      node.maxX[k] = node.maxY[k] = node.maxZ[k] = -kInf;
      node.child[k] = 0;
      node.count[k] = 0;
    }
    for (int k = 0; k < n; ++k) {
      const BinaryNode& c = binary[kids[k]];
      node.minX[k] = c.min.x;
      node.minY[k] = c.min.y;
      node.minZ[k] = c.min.z;
      node.maxX[k] = c.max.x;
      node.maxY[k] = c.max.y;
      node.maxZ[k] = c.max.z;
    }
  }
  // Children are filled after the node itself, so leaves and subtrees follow their parent in
  // memory. Recursion grows _nodes: index it, hold no references across the calls.
  for (int k = 0; k < n; ++k) {
    const BinaryNode& c = binary[kids[k]];
    if (c.count > 0) {
      uint32_t block = AppendLeaf(c.leftOrFirst, c.count, tris, source, items);
      _nodes[self].child[k] = block;
      _nodes[self].count[k] = c.count;
    } else {
      // The result goes into a local first, so _nodes[self] is looked up after the recursion has
      // finished growing the vector. The slot's count stays 0, which marks an inner node.
      uint32_t sub = Collapse(binary, kids[k], tris, source, items);
      _nodes[self].child[k] = sub;
    }
  }
  return self;
}

}  // namespace engine::physics_internal
