// Building a TriangleBvh: validation, a binary tree by the binned surface-area heuristic (over
// all three axes or the widest), and its collapse into four-wide nodes with triangles in blocks
// of four.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/geometry/float4.h"
#include "engine/geometry/triangle_bvh.h"
#include "engine/geometry/triangle_bvh_kernels.h"

namespace engine {

using geometry_internal::BvhNode4;
using geometry_internal::BvhTriBlock;
using geometry_internal::Float4;

namespace {

constexpr uint32_t kLeafSize = 4;
// Below this depth the surface-area heuristic places the split; deeper, runs are halved, so the
// tree stays within TriangleBvh::kMaxDepth for any input that fits in memory.
constexpr int kCostDepth = 48;
constexpr int kBins = 12;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMaxFloat = std::numeric_limits<float>::max();

// A box as two Float4 of x, y, z (the fourth lane is unused). Inputs are finite here.
struct Box {
  Float4 lo = Float4::Splat(kInf), hi = Float4::Splat(-kInf);
  void Grow(Float4 l, Float4 h) {
    lo = Min(lo, l);
    hi = Max(hi, h);
  }
  void Grow(const Box& b) { Grow(b.lo, b.hi); }
  // A quarter of the surface area, from half extents: finite for any box within the float
  // range but the very largest, which come out infinite (and are never the cheapest split).
  float Area() const {
    alignas(16) float e[4];
    (hi * Float4::Splat(0.5f) - lo * Float4::Splat(0.5f)).Store(e);
    if (!(e[0] >= 0.0f)) return 0.0f;  // empty
    return e[0] * e[1] + e[1] * e[2] + e[2] * e[0];
  }
  Vector3 Lower() const { return Lane3(lo); }
  Vector3 Upper() const { return Lane3(hi); }
  static Vector3 Lane3(Float4 f) {
    alignas(16) float v[4];
    f.Store(v);
    return {v[0], v[1], v[2]};
  }
};

// A triangle being placed: its bounds and centroid (x, y, z) side by side for Float4 loads.
struct alignas(16) Item {
  float lo[4], hi[4];
  float centre[4];  // the fourth lane is 0
  uint32_t tri;     // index into the kept triangles
  Float4 Lo() const { return Float4::Load(lo); }
  Float4 Hi() const { return Float4::Load(hi); }
  Float4 Centre() const { return Float4::Load(centre); }
};

struct BinaryNode {
  Box bounds;
  uint32_t leftOrFirst = 0;  // inner: left child (the right one follows); leaf: first item
  uint32_t count = 0;        // items of a leaf; 0 for an inner node
};

struct Tri {
  Vector3 v0, v1, v2;
};

// The bins of a centroid along the three axes (lanes x, y, z), each within [0, bins), from
// halved values so that spans near the float range neither overflow nor turn into NaN. An axis
// whose span is below 1e-30 has none: all its centroids fall into bin 0.
struct Binner {
  Float4 lo, scale, last;
  bool spread[3];
  Binner(Vector3 low, Vector3 high, int bins) {
    alignas(16) float l[4] = {0, 0, 0, 0}, k[4] = {0, 0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
      const float half = high[axis] * 0.5f - low[axis] * 0.5f;
      spread[axis] = half > 1e-30f;
      l[axis] = low[axis] * 0.5f;
      k[axis] = spread[axis] ? static_cast<float>(bins) / half : 0.0f;
    }
    lo = Float4::Load(l);
    scale = Float4::Load(k);
    last = Float4::Splat(static_cast<float>(bins - 1));
  }
  void operator()(const Item& item, int32_t bin[4]) const {
    const Float4 b = (item.Centre() * Float4::Splat(0.5f) - lo) * scale;
    Min(Max(b, Float4::Splat(0.0f)), last).Truncate(bin);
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
  Split split = Split::AllAxes;
  std::vector<Tri> tris;
  std::vector<int32_t> sources;
  std::vector<Item> items;
  std::vector<BinaryNode> binary;

  // Gathers the usable triangles of an input of `values` numbers (three per triangle);
  // corners(t, a, b, c) fills triangle t's corners, or returns false for an invalid index.
  template <typename Corners>
  static TriangleBvh Run(size_t values, Split split, BuildReport* reportOut, Corners corners) {
    Builder builder;
    builder.split = split;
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
  void Divide(uint32_t index, uint32_t begin, uint32_t end, int depth);
  uint32_t Collapse(TriangleBvh& bvh, uint32_t index) const;
  uint32_t AppendLeaf(TriangleBvh& bvh, uint32_t first, uint32_t count) const;
};

TriangleBvh TriangleBvh::FromMesh(std::span<const Vector3> vertices, std::span<const int> indices,
                                  BuildReport* report, Split split) {
  const int64_t count = static_cast<int64_t>(vertices.size());
  return Builder::Run(indices.size(), split, report, [&](size_t t, Vector3& a, Vector3& b, Vector3& c) {
    const int i0 = indices[t * 3], i1 = indices[t * 3 + 1], i2 = indices[t * 3 + 2];
    if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= count || i1 >= count || i2 >= count) return false;
    a = vertices[static_cast<size_t>(i0)], b = vertices[static_cast<size_t>(i1)], c = vertices[static_cast<size_t>(i2)];
    return true;
  });
}

TriangleBvh TriangleBvh::FromTriangles(std::span<const Vector3> corners, BuildReport* report, Split split) {
  return Builder::Run(corners.size(), split, report, [&](size_t t, Vector3& a, Vector3& b, Vector3& c) {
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
    const Tri& t = tris[i];
    const Float4 a = Float4::Set(t.v0.x, t.v0.y, t.v0.z, 0.0f), b = Float4::Set(t.v1.x, t.v1.y, t.v1.z, 0.0f),
                 c = Float4::Set(t.v2.x, t.v2.y, t.v2.z, 0.0f);
    const Float4 lo = Min(a, Min(b, c)), hi = Max(a, Max(b, c));
    // The triangle test takes hits up to kEdgeSlack (in barycentric units) outside a triangle,
    // which is up to twice that times its extent beyond its bounds along each axis, and the box
    // test rounds: each box is widened by as much and by a millionth of its coordinates, so
    // every hit lies inside the boxes that lead to it. A walk skips boxes that lie beyond its
    // best hit so far; a hit outside its box would be found or not by the order of the walk,
    // and a packet (which visits the boxes of all its rays) would answer differently.
    const Float4 half = Float4::Splat(0.5f), zero = Float4::Splat(0.0f);
    const Float4 magnitude = Max(Max(lo, zero - lo), Max(hi, zero - hi));
    const Float4 pad = (hi * half - lo * half) * Float4::Splat(4.0f * geometry_internal::kEdgeSlack) +
                       magnitude * Float4::Splat(0x1p-20f);
    Item& item = items[i];
    Max(lo - pad, Float4::Splat(-kMaxFloat)).Store(item.lo);
    Min(hi + pad, Float4::Splat(kMaxFloat)).Store(item.hi);
    (lo * half + hi * half).Store(item.centre);  // halves first: no overflow
    item.tri = i;
    all.Grow(lo, hi);
  }
  bvh._min = all.Lower();
  bvh._max = all.Upper();
  binary.reserve(tris.size() / 2 + 1);
  binary.emplace_back();
  Divide(0, 0, static_cast<uint32_t>(items.size()), 0);
  bvh._nodes.reserve(binary.size() / 3 + 1);
  bvh._blocks.reserve(tris.size() / 4 + binary.size() / 4 + 1);
  bvh._triangleCount = tris.size();
  Collapse(bvh, 0);
  return bvh;
}

void TriangleBvh::Builder::Divide(uint32_t index, uint32_t begin, uint32_t end, int depth) {
  Box bounds, centres;
  for (uint32_t i = begin; i < end; ++i) {
    bounds.Grow(items[i].Lo(), items[i].Hi());
    const Float4 c = items[i].Centre();
    centres.Grow(c, c);
  }
  binary[index].bounds = bounds;
  const uint32_t n = end - begin;
  if (n <= kLeafSize || depth >= kMaxDepth - 1) {
    binary[index].leftOrFirst = begin;
    binary[index].count = n;
    return;
  }

  // Binned surface-area heuristic: the cheapest split between bins on any axis (or the widest).
  const Vector3 cmin = centres.Lower(), cmax = centres.Upper(), extent = cmax - cmin;
  const int widest = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
  uint32_t mid = begin;
  if (depth < kCostDepth) {
    struct Bin {
      Box box;
      uint32_t count = 0;
    };
    // Two sets of bins, for even and odd items, so that neighbouring items (often in the same
    // bin) do not wait on each other's updates; merged afterwards.
    Bin bins[3][kBins], odd[3][kBins];
    // Fewer bins than items would leave bins empty: small runs get one bin per item.
    const int binCount = static_cast<int>(std::min<uint32_t>(kBins, n));
    const Binner binOf(cmin, cmax, binCount);
    bool use[3];
    for (int axis = 0; axis < 3; ++axis) use[axis] = binOf.spread[axis] && (split == Split::AllAxes || axis == widest);
    auto add = [&](Bin (&set)[3][kBins], const Item& item) {
      alignas(16) int32_t bin[4];
      binOf(item, bin);
      const Float4 lo = item.Lo(), hi = item.Hi();
      for (int axis = 0; axis < 3; ++axis) {
        if (!use[axis]) continue;
        Bin& b = set[axis][bin[axis]];
        b.box.Grow(lo, hi);
        ++b.count;
      }
    };
    uint32_t i = begin;
    for (; i + 1 < end; i += 2) {
      add(bins, items[i]);
      add(odd, items[i + 1]);
    }
    if (i < end) add(bins, items[i]);
    for (int axis = 0; axis < 3; ++axis)
      for (int b = 0; b < binCount; ++b) {
        bins[axis][b].box.Grow(odd[axis][b].box);
        bins[axis][b].count += odd[axis][b].count;
      }
    float bestCost = kInf;
    int bestAxis = -1, bestSplit = 0;
    for (int axis = 0; axis < 3; ++axis) {
      if (!use[axis]) continue;
      float leftArea[kBins - 1];
      uint32_t leftCount[kBins - 1];
      Box acc;
      uint32_t c = 0;
      for (int i = 0; i < binCount - 1; ++i) {
        acc.Grow(bins[axis][i].box);
        c += bins[axis][i].count;
        leftArea[i] = acc.Area();
        leftCount[i] = c;
      }
      acc = Box{};
      c = 0;
      for (int i = binCount - 1; i > 0; --i) {
        acc.Grow(bins[axis][i].box);
        c += bins[axis][i].count;
        if (c == 0 || leftCount[i - 1] == 0) continue;
        const float cost = leftArea[i - 1] * static_cast<float>(leftCount[i - 1]) + acc.Area() * static_cast<float>(c);
        if (cost < bestCost) {
          bestCost = cost;
          bestAxis = axis;
          bestSplit = i;
        }
      }
    }
    if (bestAxis >= 0) {
      auto it = std::partition(items.begin() + begin, items.begin() + end, [&](const Item& item) {
        alignas(16) int32_t bin[4];
        binOf(item, bin);
        return bin[bestAxis] < bestSplit;
      });
      mid = static_cast<uint32_t>(it - items.begin());
    }
  }
  if (mid == begin || mid == end) {
    // Too deep, or centroids that coincide: halve the run along the widest centroid spread.
    const int axis = widest;
    mid = begin + n / 2;
    std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                     [&](const Item& a, const Item& b) {
                       if (a.centre[axis] != b.centre[axis]) return a.centre[axis] < b.centre[axis];
                       return a.tri < b.tri;
                     });
  }
  const uint32_t left = static_cast<uint32_t>(binary.size());
  binary.emplace_back();
  binary.emplace_back();
  binary[index].leftOrFirst = left;
  binary[index].count = 0;
  Divide(left, begin, mid, depth + 1);
  Divide(left + 1, mid, end, depth + 1);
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
    float largest = -1.0f;
    for (int k = 0; k < n; ++k) {
      const BinaryNode& c = binary[kids[k]];
      if (c.count > 0) continue;
      if (c.bounds.Area() > largest) {
        largest = c.bounds.Area();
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
      const Vector3 lo = b.Lower(), hi = b.Upper();
      node.minX[k] = lo.x;
      node.minY[k] = lo.y;
      node.minZ[k] = lo.z;
      node.maxX[k] = hi.x;
      node.maxY[k] = hi.y;
      node.maxZ[k] = hi.z;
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
