// Building a TriangleBvh: validation, a binary tree by the binned surface-area heuristic over
// all three axes, and its collapse into four-wide nodes with triangles in blocks of four.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/geometry/triangle_bvh.h"

namespace engine {

using geometry_internal::BvhNode4;
using geometry_internal::BvhTriBlock;

namespace {

constexpr uint32_t kLeafSize = 4;
// Below this depth the surface-area heuristic places the split; deeper, runs are halved, so the
// tree stays within TriangleBvh::kMaxDepth for any input that fits in memory.
constexpr int kCostDepth = 48;
constexpr int kBins = 12;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Inputs are finite here, so plain comparisons serve (Vector3::Min calls out to fmin).
inline Vector3 Lower(Vector3 a, Vector3 b) { return {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)}; }
inline Vector3 Upper(Vector3 a, Vector3 b) { return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}; }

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
  // Half the surface area, in double precision: boxes near the float range stay finite.
  double HalfArea() const {
    if (!(max.x >= min.x)) return 0.0;
    double x = static_cast<double>(max.x) - min.x, y = static_cast<double>(max.y) - min.y,
           z = static_cast<double>(max.z) - min.z;
    return x * y + y * z + z * x;
  }
};

struct Item {
  Box bounds;
  Vector3 centroid;
  uint32_t tri = 0;  // index into the kept triangles
};

struct BinaryNode {
  Box bounds;
  uint32_t leftOrFirst = 0;  // inner: left child (the right one follows); leaf: first item
  uint32_t count = 0;        // items of a leaf; 0 for an inner node
};

struct Tri {
  Vector3 v0, v1, v2;
};

// The bin of a centroid coordinate, in double precision so that spans near the float range
// neither overflow to infinity nor turn into NaN; always within [0, kBins).
struct Binner {
  double lo = 0.0, scale = 0.0;
  Binner(float low, float high) : lo(low), scale(kBins / (static_cast<double>(high) - low)) {}
  int operator()(float v) const {
    double b = (static_cast<double>(v) - lo) * scale;
    return b >= 0.0 ? (b < kBins - 1 ? static_cast<int>(b) : kBins - 1) : 0;
  }
};

// Adds one triangle if it is usable, counting it in the report otherwise.
void Keep(Vector3 a, Vector3 b, Vector3 c, uint32_t source, TriangleBvh::BuildReport& report, std::vector<Tri>& tris,
          std::vector<int32_t>& sources) {
  if (!a.IsFinite() || !b.IsFinite() || !c.IsFinite()) {
    ++report.nonFinite;
    return;
  }
  Vector3 e1 = b - a, e2 = c - a, e3 = c - b;
  float n2 = Vector3::Cross(e1, e2).sqrMagnitude();
  float longest = std::max(e1.sqrMagnitude(), std::max(e2.sqrMagnitude(), e3.sqrMagnitude()));
  // Zero area, a sliver so thin that its normal is meaningless, or a normal that overflows.
  if (!(n2 > 1e-12f * longest * longest) || !std::isfinite(n2)) {
    ++report.degenerate;
    return;
  }
  tris.push_back({a, b, c});
  sources.push_back(static_cast<int32_t>(source));
}

}  // namespace

struct TriangleBvh::Builder {
  std::vector<Tri> tris;
  std::vector<int32_t> sources;
  std::vector<Item> items;
  std::vector<BinaryNode> binary;

  // Gathers the usable triangles of an input of `values` numbers (three per triangle);
  // corners(t, a, b, c) fills triangle t's corners, or returns false for an invalid index.
  template <typename Corners>
  static TriangleBvh Run(size_t values, BuildReport* reportOut, Corners corners) {
    Builder builder;
    BuildReport report;
    report.inputTriangles = values / 3;
    report.trailing = values % 3;
    builder.tris.reserve(report.inputTriangles);
    builder.sources.reserve(report.inputTriangles);
    for (size_t t = 0; t < report.inputTriangles; ++t) {
      Vector3 a, b, c;
      if (!corners(t, a, b, c)) {
        ++report.invalidIndices;
        continue;
      }
      Keep(a, b, c, static_cast<uint32_t>(t), report, builder.tris, builder.sources);
    }
    TriangleBvh bvh = builder.Finish(report);
    if (reportOut != nullptr) *reportOut = report;
    return bvh;
  }

  TriangleBvh Finish(BuildReport& report);
  void Split(uint32_t index, uint32_t begin, uint32_t end, int depth);
  uint32_t Collapse(TriangleBvh& bvh, uint32_t index) const;
  uint32_t AppendLeaf(TriangleBvh& bvh, uint32_t first, uint32_t count) const;
};

TriangleBvh TriangleBvh::FromMesh(std::span<const Vector3> vertices, std::span<const int> indices,
                                  BuildReport* report) {
  const int64_t count = static_cast<int64_t>(vertices.size());
  return Builder::Run(indices.size(), report, [&](size_t t, Vector3& a, Vector3& b, Vector3& c) {
    const int i0 = indices[t * 3], i1 = indices[t * 3 + 1], i2 = indices[t * 3 + 2];
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count) return false;
    a = vertices[static_cast<size_t>(i0)], b = vertices[static_cast<size_t>(i1)], c = vertices[static_cast<size_t>(i2)];
    return true;
  });
}

TriangleBvh TriangleBvh::FromTriangles(std::span<const Vector3> corners, BuildReport* report) {
  return Builder::Run(corners.size(), report, [&](size_t t, Vector3& a, Vector3& b, Vector3& c) {
    a = corners[t * 3], b = corners[t * 3 + 1], c = corners[t * 3 + 2];
    return true;
  });
}

TriangleBvh TriangleBvh::Builder::Finish(BuildReport& report) {
  TriangleBvh bvh;
  report.kept = tris.size();
  if (tris.empty()) return bvh;
  items.resize(tris.size());
  Box all;
  for (uint32_t i = 0; i < items.size(); ++i) {
    Box b;
    b.Grow(tris[i].v0);
    b.Grow(tris[i].v1);
    b.Grow(tris[i].v2);
    items[i] = {b, b.min * 0.5f + b.max * 0.5f, i};  // halves first: no overflow near the float range
    all.Grow(b);
  }
  bvh._min = all.min;
  bvh._max = all.max;
  binary.reserve(tris.size() / 2 + 1);
  binary.emplace_back();
  Split(0, 0, static_cast<uint32_t>(items.size()), 0);
  bvh._nodes.reserve(binary.size() / 3 + 1);
  bvh._blocks.reserve(tris.size() / 4 + binary.size() / 4 + 1);
  bvh._triangleCount = tris.size();
  Collapse(bvh, 0);
  return bvh;
}

void TriangleBvh::Builder::Split(uint32_t index, uint32_t begin, uint32_t end, int depth) {
  Box bounds, centroids;
  for (uint32_t i = begin; i < end; ++i) {
    bounds.Grow(items[i].bounds);
    centroids.Grow(items[i].centroid);
  }
  binary[index].bounds = bounds;
  const uint32_t n = end - begin;
  if (n <= kLeafSize || depth >= kMaxDepth - 1) {
    binary[index].leftOrFirst = begin;
    binary[index].count = n;
    return;
  }

  // Binned surface-area heuristic: the cheapest split between bins on any axis.
  uint32_t mid = begin;
  if (depth < kCostDepth) {
    struct Bin {
      Box box;
      uint32_t count = 0;
    };
    Bin bins[3][kBins];
    const Binner binners[3] = {{centroids.min.x, centroids.max.x},
                               {centroids.min.y, centroids.max.y},
                               {centroids.min.z, centroids.max.z}};
    bool spread[3];
    for (int axis = 0; axis < 3; ++axis)
      spread[axis] = static_cast<double>(centroids.max[axis]) - centroids.min[axis] > 0.0;
    for (uint32_t i = begin; i < end; ++i)
      for (int axis = 0; axis < 3; ++axis) {
        if (!spread[axis]) continue;
        Bin& bin = bins[axis][binners[axis](items[i].centroid[axis])];
        bin.box.Grow(items[i].bounds);
        ++bin.count;
      }
    double bestCost = std::numeric_limits<double>::infinity();
    int bestAxis = -1, bestSplit = 0;
    for (int axis = 0; axis < 3; ++axis) {
      if (!spread[axis]) continue;
      double leftArea[kBins - 1];
      uint32_t leftCount[kBins - 1];
      Box acc;
      uint32_t c = 0;
      for (int i = 0; i < kBins - 1; ++i) {
        acc.Grow(bins[axis][i].box);
        c += bins[axis][i].count;
        leftArea[i] = acc.HalfArea();
        leftCount[i] = c;
      }
      acc = Box{};
      c = 0;
      for (int i = kBins - 1; i > 0; --i) {
        acc.Grow(bins[axis][i].box);
        c += bins[axis][i].count;
        if (c == 0 || leftCount[i - 1] == 0) continue;
        double cost = leftArea[i - 1] * leftCount[i - 1] + acc.HalfArea() * c;
        if (cost < bestCost) {
          bestCost = cost;
          bestAxis = axis;
          bestSplit = i;
        }
      }
    }
    if (bestAxis >= 0) {
      const Binner& binOf = binners[bestAxis];
      auto it = std::partition(items.begin() + begin, items.begin() + end,
                               [&](const Item& item) { return binOf(item.centroid[bestAxis]) < bestSplit; });
      mid = static_cast<uint32_t>(it - items.begin());
    }
  }
  if (mid == begin || mid == end) {
    // Too deep, or centroids that coincide: halve the run along the widest centroid spread.
    Vector3 extent = centroids.max - centroids.min;
    int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    mid = begin + n / 2;
    std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                     [&](const Item& a, const Item& b) {
                       if (a.centroid[axis] != b.centroid[axis]) return a.centroid[axis] < b.centroid[axis];
                       return a.tri < b.tri;
                     });
  }
  const uint32_t left = static_cast<uint32_t>(binary.size());
  binary.emplace_back();
  binary.emplace_back();
  binary[index].leftOrFirst = left;
  binary[index].count = 0;
  Split(left, begin, mid, depth + 1);
  Split(left + 1, mid, end, depth + 1);
}

uint32_t TriangleBvh::Builder::AppendLeaf(TriangleBvh& bvh, uint32_t first, uint32_t count) const {
  const uint32_t start = static_cast<uint32_t>(bvh._blocks.size());
  for (uint32_t i = 0; i < count; i += 4) {
    BvhTriBlock block{};
    for (uint32_t l = 0; l < 4; ++l) {
      block.source[l] = -1;
      if (i + l >= count) continue;
      const uint32_t t = items[first + i + l].tri;
      const Tri& tri = tris[t];
      block.x0[l] = tri.v0.x, block.y0[l] = tri.v0.y, block.z0[l] = tri.v0.z;
      block.x1[l] = tri.v1.x, block.y1[l] = tri.v1.y, block.z1[l] = tri.v1.z;
      block.x2[l] = tri.v2.x, block.y2[l] = tri.v2.y, block.z2[l] = tri.v2.z;
      block.source[l] = sources[t];
    }
    bvh._blocks.push_back(block);
  }
  return start;
}

uint32_t TriangleBvh::Builder::Collapse(TriangleBvh& bvh, uint32_t index) const {
  // Gather up to four descendants by opening the largest inner child until four are found.
  uint32_t kids[4];
  int n = 0;
  if (binary[index].count > 0) {
    kids[n++] = index;
  } else {
    kids[n++] = binary[index].leftOrFirst;
    kids[n++] = binary[index].leftOrFirst + 1;
  }
  while (n < 4) {
    int pick = -1;
    double largest = -1.0;
    for (int k = 0; k < n; ++k) {
      const BinaryNode& c = binary[kids[k]];
      if (c.count > 0) continue;
      if (c.bounds.HalfArea() > largest) {
        largest = c.bounds.HalfArea();
        pick = k;
      }
    }
    if (pick < 0) break;
    const uint32_t left = binary[kids[pick]].leftOrFirst;
    kids[pick] = left;
    kids[n++] = left + 1;
  }
  const uint32_t self = static_cast<uint32_t>(bvh._nodes.size());
  bvh._nodes.emplace_back();
  {
    BvhNode4& node = bvh._nodes[self];
    for (int k = 0; k < 4; ++k) {
      node.minX[k] = node.minY[k] = node.minZ[k] = kInf;
      node.maxX[k] = node.maxY[k] = node.maxZ[k] = -kInf;
      node.child[k] = 0;
      node.count[k] = 0;
    }
    for (int k = 0; k < n; ++k) {
      const Box& b = binary[kids[k]].bounds;
      node.minX[k] = b.min.x;
      node.minY[k] = b.min.y;
      node.minZ[k] = b.min.z;
      node.maxX[k] = b.max.x;
      node.maxY[k] = b.max.y;
      node.maxZ[k] = b.max.z;
    }
  }
  // Children are filled after the node itself, so leaves and subtrees follow their parent in
  // memory. Recursion grows _nodes: index it, hold no references across the calls.
  for (int k = 0; k < n; ++k) {
    const BinaryNode& c = binary[kids[k]];
    if (c.count > 0) {
      bvh._nodes[self].child[k] = AppendLeaf(bvh, c.leftOrFirst, c.count);
      bvh._nodes[self].count[k] = c.count;
    } else {
      bvh._nodes[self].child[k] = Collapse(bvh, kids[k]);
    }
  }
  return self;
}

}  // namespace engine
