#include "engine/geometry/triangle_bvh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "engine/core/mesh.h"
#include "engine/core/random.h"

namespace engine {
namespace {

using Sides = TriangleBvh::Sides;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// An indexed mesh in which Add appends three new vertices each time, so triangle i owns indices 3i
// to 3i + 2. Neighbours share positions by value, not by index.
struct Scene {
  std::vector<Vector3> vertices;
  std::vector<int> indices;
  void Add(Vector3 a, Vector3 b, Vector3 c) {
    for (Vector3 v : {a, b, c}) {
      indices.push_back(static_cast<int>(vertices.size()));
      vertices.push_back(v);
    }
  }
  Vector3 Corner(size_t triangle, int k) const { return vertices[indices[triangle * 3 + k]]; }
  size_t triangles() const { return indices.size() / 3; }
};

// Brute force by another method (the plane's distance, then barycentric coordinates from
// areas). Triangles whose hit point lies within `margin` of an edge are "borderline": the BVH
// may or may not report them, as the two methods round differently there.
struct Reference {
  // With clear false and any true the ray only grazed something, and CheckRay then accepts either
  // a hit or a miss.
  bool clear = false;        // a hit well inside some triangle
  float clearT = kInf;       // the nearest such hit
  std::set<uint32_t> near;   // every triangle hit (clearly or borderline) within tolerance of the nearest
  float nearestT = kInf;     // the nearest hit, borderline ones included
  bool any = false;          // some triangle hit, borderline ones included
};

// Returns what an exact query could report, with the slack that rounding needs. The distance t is
// in units of d, which need not have unit length.
Reference BruteForce(const Scene& s, Vector3 o, Vector3 d, float tMin, float tMax, Sides sides) {
  // The margin is a barycentric weight, so it scales with the triangle and is not a distance.
  constexpr double kMargin = 1e-4;
  struct Candidate {
    uint32_t triangle;
    double t;
    bool clear;
  };
  std::vector<Candidate> found;
  for (size_t i = 0; i < s.triangles(); ++i) {
    const Vector3 a = s.Corner(i, 0), b = s.Corner(i, 1), c = s.Corner(i, 2);
    if (!a.IsFinite() || !b.IsFinite() || !c.IsFinite()) continue;
    const Vector3 n = Vector3::Cross(b - a, c - a);
    const double n2 = Vector3::Dot(n, n);
    const double denom = Vector3::Dot(n, d);
    // The negated comparison also rejects a NaN. A zero n2 means no area, an infinite one an
    // overflowing normal, and a zero denom a ray parallel to the plane.
    if (!(n2 > 0.0) || !std::isfinite(n2) || denom == 0.0) continue;
    // A ray meets the front when it runs against the normal (b − a) × (c − a).
    const bool front = denom < 0.0;
    if ((sides == Sides::Front && !front) || (sides == Sides::Back && front)) continue;
    const double t = Vector3::Dot(n, a - o) / denom;
    // The interval is widened slightly here, so a hit at either end stays a candidate; further
    // down it is narrowed before a hit may count as clear.
    if (t < tMin - 1e-5 || t > tMax + 1e-5) continue;
    const double px = o.x + d.x * t, py = o.y + d.y * t, pz = o.z + d.z * t;
    auto weight = [&](Vector3 p0, Vector3 p1) {  // barycentric weight of the corner opposite p0 → p1
      const double ex = p1.x - p0.x, ey = p1.y - p0.y, ez = p1.z - p0.z;
      const double wx = px - p0.x, wy = py - p0.y, wz = pz - p0.z;
      const double cx = ey * wz - ez * wy, cy = ez * wx - ex * wz, cz = ex * wy - ey * wx;
      // Gives 0 on the edge and 1 at the opposite corner. For corners (0,0,0), (1,0,0), (0,1,0)
      // and the point (0.25, 0.5, 0), the edge a → b gives cz = 1 × 0.5 − 0 × 0.25 = 0.5 with n2 =
      // 1, the weight of c.
      return (cx * n.x + cy * n.y + cz * n.z) / n2;
    };
    const double w = std::min({weight(a, b), weight(b, c), weight(c, a)});
    // The smallest of the three weights decides: below −kMargin the point is outside, and between
    // −kMargin and kMargin it is borderline.
    if (w < -kMargin) continue;
    const bool inside = w > kMargin && t > tMin + 1e-4 && t < tMax - 1e-4;
    found.push_back({static_cast<uint32_t>(i), t, inside});
  }
  Reference r;
  r.any = !found.empty();
  for (const Candidate& c : found) {
    r.nearestT = std::min(r.nearestT, static_cast<float>(c.t));
    if (c.clear && c.t < r.clearT) {
      r.clear = true;
      r.clearT = static_cast<float>(c.t);
    }
  }
  // A second pass, because the tolerance needs the final minima. With a borderline hit at t = 2
  // and a clear one at t = 5 both triangles enter the set: a query may miss the first, and then
  // the second is the right answer.
  for (const Candidate& c : found)
    if (c.t <= r.nearestT + 1e-4 + 1e-5 * std::fabs(c.t) || (c.clear && c.t <= r.clearT + 1e-4)) r.near.insert(c.triangle);
  return r;
}

// Checks one ray through every query against the brute force; returns whether it hit.
bool CheckRay(const TriangleBvh& bvh, const Scene& s, Vector3 o, Vector3 d, float tMax, Sides sides,
              const std::string& where) {
  // The reference uses a tMin of 0, so the queries below must run with that same start.
  const Reference want = BruteForce(s, o, d, 0.0f, tMax, sides);
  TriangleBvh::Hit hit;
  const bool got = bvh.Raycast(o, d, tMax, hit, sides);
  if (want.clear) {
    EXPECT_TRUE(got) << where;
  }
  if (!want.any) {
    EXPECT_FALSE(got) << where;
  }
  if (got) {
    EXPECT_TRUE(want.near.count(hit.triangle) == 1) << where << ": triangle " << hit.triangle << " at " << hit.t;
    // The tolerance is absolute up to a distance of 1 and relative beyond. Without a clear hit
    // clearT is infinite and the check passes for any distance.
    EXPECT_LE(hit.t, want.clearT + 1e-4f * std::max(1.0f, want.clearT)) << where;
    const Vector3 n = Vector3::Cross(s.Corner(hit.triangle, 1) - s.Corner(hit.triangle, 0),
                                     s.Corner(hit.triangle, 2) - s.Corner(hit.triangle, 0));
    // Compared without tolerance: the hit carries the raw cross product of the corners in source
    // order, not a unit vector.
    EXPECT_EQ(hit.normal.x, n.x) << where;
    EXPECT_EQ(hit.normal.z, n.z) << where;
  }
  // No slack here, even for a borderline ray: both queries have to decide the same way, whichever
  // way that is.
  const bool occluded = bvh.Occluded(o, d, tMax, sides);
  EXPECT_EQ(occluded, got) << where << ": the any-hit query disagrees with the closest hit";
  return got;
}

enum class Input { Mesh, Triangles, MeshWidestAxis };

// The same scene goes through each way of building, and triangle numbers must mean the same in all
// of them.
TriangleBvh Build(const Scene& s, Input input, TriangleBvh::BuildReport* report) {
  if (input == Input::Mesh) return TriangleBvh::FromMesh(s.vertices, s.indices, report);
  if (input == Input::MeshWidestAxis)
    return TriangleBvh::FromMesh(s.vertices, s.indices, report, TriangleBvh::Split::WidestAxis);
  std::vector<Vector3> corners;
  // Flattening the corners in index order keeps triangle i at corners 3i to 3i + 2, so the results
  // still match the scene's numbering.
  for (int i : s.indices) corners.push_back(s.vertices[i]);
  return TriangleBvh::FromTriangles(corners, report);
}

// A braced list is evaluated from left to right, so x, y and z take their numbers from the
// generator in that order.
Vector3 RandomPoint(Random& r, float extent) { return {r.Range(-extent, extent), r.Range(-extent, extent), r.Range(-extent, extent)}; }

struct SceneCase {
  const char* name;
  std::function<Scene(Random&)> make;
  size_t kept;         // triangles the build keeps
  float extent;        // rays start within this cube and aim into half of it
  int minimumHits;     // of 300 rays on both sides; shows the case tests something
};

// Corners lie within size of a centre on each axis, or within six times that for triangles 0, 10,
// 20 and so on. With spread 5 and size 0.8 coordinates therefore stay within 5 + 4.8 = 9.8.
Scene RandomSoup(Random& r, int count, float spread, float size) {
  Scene s;
  for (int i = 0; i < count; ++i) {
    const Vector3 c = RandomPoint(r, spread);
    const float k = i % 10 == 0 ? size * 6.0f : size;  // a few large ones, as floors and walls
    s.Add(c + RandomPoint(r, k), c + RandomPoint(r, k), c + RandomPoint(r, k));
  }
  return s;
}

// A 30 × 30 grid of squares, two triangles each, in the plane y = 0; neighbours share corners.
Scene CoplanarGrid() {
  // Corner indices run from 0 to 30, that is from −3 to 3. Adjacent triangles get a shared corner
  // from the same expression with the same arguments, so their copies are equal and leave no gap.
  auto corner = [](int x, int z) { return Vector3{-3.0f + 0.2f * x, 0, -3.0f + 0.2f * z}; };
  Scene s;
  for (int z = 0; z < 30; ++z)
    for (int x = 0; x < 30; ++x) {
      // The two halves of a square share the diagonal from (x + 1, z) to (x, z + 1), and both are
      // wound so that their normals point to +y.
      s.Add(corner(x, z), corner(x, z + 1), corner(x + 1, z));
      s.Add(corner(x + 1, z), corner(x, z + 1), corner(x + 1, z + 1));
    }
  return s;
}

// Ordinary triangles near the origin among triangles out to the float range: small ones far
// away (kept), and ones so large that their normals overflow (left out). Centroids spanning the
// float range once overflowed the binning.
Scene HugeScene(Random& r) {
  Scene s = RandomSoup(r, 60, 2.0f, 0.5f);
  for (int i = 0; i < 40; ++i) {
    const float x = (i % 2 ? 1.0f : -1.0f) * 3.4e38f * (0.5f + 0.01f * static_cast<float>(i));
    // The edges are around 1e37 and longer, so their products exceed the float range and the
    // normal is not finite.
    s.Add({x, 3e38f, 0}, {x * 0.99f, 3e38f, 1e37f}, {x, 1e37f, 0});
    const float y = i % 2 ? 3.4e38f : -3.4e38f, z = -1e7f * i;
    // The position is extreme but the edges are 1e6 long and y is the same at each corner, so the
    // normal is about 1e12 and the triangle is kept. The 60 ordinary triangles and 40 of these
    // give the 100 the table expects.
    s.Add({1e7f * i, y, z}, {1e7f * i + 1e6f, y, z}, {1e7f * i, y, z + 1e6f});
  }
  return s;
}

// A deterministic scene ignores the generator passed to it. The kept count has to be updated
// together with the scene's maker, since the test compares it exactly.
const SceneCase kScenes[] = {
    {"Empty", [](Random&) { return Scene{}; }, 0, 5.0f, 0},
    {"SingleTriangle", [](Random&) { Scene s; s.Add({-2, -2, 0}, {2, -2, 0}, {0, 2, 0}); return s; }, 1, 4.0f, 40},
    {"Few", [](Random& r) { return RandomSoup(r, 7, 2.0f, 1.0f); }, 7, 4.0f, 40},
    {"ManyRandom", [](Random& r) { return RandomSoup(r, 600, 5.0f, 0.8f); }, 600, 7.0f, 200},
    {"AllCoincident",
     [](Random&) {
       Scene s;
       // The centroids coincide, so no split by position can separate these triangles, and a ray
       // that hits one hits a hundred at the same distance.
       for (int i = 0; i < 100; ++i) s.Add({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
       return s;
     },
     100, 2.0f, 10},
    {"ManyCoplanar", [](Random&) { return CoplanarGrid(); }, 1800, 4.0f, 100},
    {"ExponentiallySpaced",  // peels one triangle at a time by cost: the depth limit must hold
     [](Random&) {
       Scene s;
       for (int i = 0; i < 300; ++i) {
         // x grows from 0.001 to about 9.5e25, still within the float range. Triangle 37 lies near
         // 3.9 and triangle 38 near 4.8, so most of the scene is far beyond the rays.
         const float x = std::pow(1.25f, static_cast<float>(i)) * 1e-3f;
         s.Add({x, -1, -1}, {x, 1, -1}, {x, 0, 1});
       }
       return s;
     },
     300, 4.0f, 50},
    {"HugeCoordinates", [](Random& r) { return HugeScene(r); }, 100, 3.0f, 20},
    {"BadVertices",
     [](Random& r) {
       Scene s = RandomSoup(r, 50, 2.0f, 0.6f);
       s.Add({kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0});
       s.Add({0, 0, 0}, {kInf, 0, 0}, {0, 1, 0});
       s.Add({0, 0, 0}, {1, 0, 0}, {0, -kInf, kNaN});
       s.Add({0, 0, 0}, {1, 0, 0}, {2, 0, 0});        // collinear
       s.Add({1, 1, 1}, {1, 1, 1}, {1, 1, 1});        // a point
       // Its area is not zero (1000 × 1e-6 / 2 = 0.0005), yet the expected count of 50 requires
       // the build to leave it out.
       s.Add({0, 0, 0}, {1000, 0, 0}, {0, 1e-6f, 0});  // a sliver
       return s;
     },
     50, 3.0f, 20},
};

// GoogleTest finds this by argument-dependent lookup and prints the scene's name instead of the
// raw bytes of the parameter.
void PrintTo(const SceneCase& c, std::ostream* os) { *os << c.name; }

class TriangleBvhScenes : public ::testing::TestWithParam<std::tuple<SceneCase, Input>> {};

// One generator feeds the scene, then the rays and packets, then the boxes.
TEST_P(TriangleBvhScenes, EveryQueryMatchesBruteForce) {
  const SceneCase& c = std::get<0>(GetParam());
  Random random(17);
  const Scene scene = c.make(random);
  TriangleBvh::BuildReport report;
  const TriangleBvh bvh = Build(scene, std::get<1>(GetParam()), &report);
  EXPECT_EQ(report.inputTriangles, scene.triangles());
  EXPECT_EQ(report.kept, c.kept);
  EXPECT_EQ(bvh.triangleCount(), c.kept);

  int hits = 0;
  for (int r = 0; r < 300; ++r) {
    const Vector3 o = RandomPoint(random, c.extent);
    // The target lies in the half-size cube, so it is at most 1.5 × √3 ≈ 2.6 extents away and the
    // length of 3 extents always reaches past it. With extent 4 that is 10.4 against 12.
    const Vector3 d = (RandomPoint(random, c.extent * 0.5f) - o).normalized();
    const std::string where = "ray " + std::to_string(r);
    for (Sides sides : {Sides::Both, Sides::Front, Sides::Back})
      hits += CheckRay(bvh, scene, o, d, 3.0f * c.extent, sides, where) && sides == Sides::Both;
    // A packet of four nearby rays answers exactly as four single rays do.
    Vector3 dirs[4];
    // The offsets can push a small x or y across zero. Such a packet has mixed signs and is cast
    // ray by ray, while the others walk the tree together, so both routes can be compared here.
    for (Vector3& k : dirs) k = d + Vector3{random.Range(-0.03f, 0.03f), random.Range(-0.03f, 0.03f), 0.0f};
    TriangleBvh::Hit packet[4];
    const uint32_t mask = bvh.RaycastPacket(o, dirs, 3.0f * c.extent, packet);
    for (int k = 0; k < 4; ++k) {
      TriangleBvh::Hit single;
      const bool got = bvh.Raycast(o, dirs[k], 3.0f * c.extent, single);
      ASSERT_EQ(((mask >> k) & 1u) != 0, got) << where << " lane " << k;
      if (!got) continue;
      EXPECT_EQ(packet[k].triangle, single.triangle) << where << " lane " << k;
      EXPECT_EQ(packet[k].t, single.t) << where << " lane " << k;
    }
  }
  EXPECT_GE(hits, c.minimumHits);

  // Box queries report exactly the triangles whose bounds overlap the box.
  for (int q = 0; q < 20; ++q) {
    Vector3 a = RandomPoint(random, c.extent), b = RandomPoint(random, c.extent);
    Vector3 lo = Vector3::Min(a, b), hi = Vector3::Max(a, b);
    std::set<uint32_t> expected, got;
    for (size_t t = 0; t < scene.triangles(); ++t) {
      Vector3 p0 = scene.Corner(t, 0), p1 = scene.Corner(t, 1), p2 = scene.Corner(t, 2);
      Vector3 mn = Vector3::Min(p0, Vector3::Min(p1, p2)), mx = Vector3::Max(p0, Vector3::Max(p1, p2));
      // Closed intervals: a triangle whose bounds merely touch the box counts as overlapping.
      if (mn.x <= hi.x && mx.x >= lo.x && mn.y <= hi.y && mx.y >= lo.y && mn.z <= hi.z && mx.z >= lo.z) expected.insert(t);
    }
    bvh.QueryAabb(lo, hi, [&](uint32_t t, Vector3, Vector3, Vector3) { got.insert(t); });
    for (uint32_t t : got) {
      EXPECT_EQ(expected.count(t), 1u) << "query " << q << " reported triangle " << t;
    }
    // Left-out triangles are never reported; every kept one that overlaps is.
    if (report.kept == scene.triangles()) {
      // The expected set is made from the whole scene, including triangles the build drops.
      // HugeCoordinates keeps 100 of 140, so this direction of the comparison would demand
      // triangles the tree does not hold.
      for (uint32_t t : expected) {
        EXPECT_EQ(got.count(t), 1u) << "query " << q << " missed triangle " << t;
      }
    }
  }
}

// Nine scenes times three ways of building give 27 tests. The name generator must return unique
// names made of letters, digits and underscores, so a new scene's name may not contain spaces.
INSTANTIATE_TEST_SUITE_P(Cases, TriangleBvhScenes,
                         ::testing::Combine(::testing::ValuesIn(kScenes),
                                            ::testing::Values(Input::Mesh, Input::Triangles, Input::MeshWidestAxis)),
                         [](const auto& info) {
                           const Input input = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).name) +
                                  (input == Input::Mesh        ? "FromMesh"
                                   : input == Input::Triangles ? "FromTriangles"
                                                               : "FromMeshSplitOnTheWidestAxis");
                         });

TEST(TriangleBvh, ReportsWhatItLeftOutAndKeepsTheSourceNumbering) {
  std::vector<Vector3> v{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {kNaN, 0, 0}};
  std::vector<int> idx{0, 1, 2,   // good, faces up
                       0, 2, 3,   // collinear: zero area
                       0, 1, 9,   // index past the end
                       -1, 1, 2,  // negative index
                       0, 1, 4,   // NaN vertex
                       2, 1, 0,   // good, faces down
                       0, 1};     // trailing indices
  TriangleBvh::BuildReport report;
  const TriangleBvh bvh = TriangleBvh::FromMesh(v, idx, &report);
  // Twenty indices make six whole triples and two left over. Each triple falls under exactly one
  // count: 2 kept + 1 degenerate + 2 with bad indices + 1 non-finite = 6.
  EXPECT_EQ(report.inputTriangles, 6u);
  EXPECT_EQ(report.kept, 2u);
  EXPECT_EQ(report.degenerate, 1u);
  EXPECT_EQ(report.invalidIndices, 2u);
  EXPECT_EQ(report.nonFinite, 1u);
  EXPECT_EQ(report.trailing, 2u);
  TriangleBvh::Hit hit;
  ASSERT_TRUE(bvh.Raycast({0.2f, 1, 0.2f}, {0, -1, 0}, 10, hit, Sides::Front));
  EXPECT_EQ(hit.triangle, 0u);
  EXPECT_NEAR(hit.t, 1.0f, 1e-6f);
  // From below, the triangle facing down is the front one. It is reported as 5, its place in the
  // index list, although only two triangles were kept.
  ASSERT_TRUE(bvh.Raycast({0.2f, -1, 0.2f}, {0, 1, 0}, 10, hit, Sides::Front));
  EXPECT_EQ(hit.triangle, 5u);
  ASSERT_TRUE(bvh.Raycast({0.2f, 1, 0.2f}, {0, -1, 0}, 10, hit, Sides::Both));
  EXPECT_EQ(hit.triangle, 0u) << "of two hits at the same distance the lower index wins";
}

TEST(TriangleBvh, FrontIsTheSideRecalculateNormalsPointsTo) {
  Mesh mesh;
  mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.SetTriangles({0, 1, 2});
  mesh.RecalculateNormals();
  // The normal is taken from the mesh rather than written out, so the test ties the two
  // conventions together and does not fix a direction itself.
  const Vector3 n = mesh.normals()[0];
  const TriangleBvh bvh = TriangleBvh::FromMesh(mesh.vertices(), mesh.triangles());
  const Vector3 inside{0.2f, 0.2f, 0};
  TriangleBvh::Hit hit;
  EXPECT_TRUE(bvh.Raycast(inside + n, -n, 5, hit, Sides::Front));
  EXPECT_FALSE(bvh.Raycast(inside - n, n, 5, hit, Sides::Front));
  EXPECT_TRUE(bvh.Raycast(inside - n, n, 5, hit, Sides::Back));
  // A hit on the back still carries the triangle's own normal; it is not turned towards the ray.
  EXPECT_GT(Vector3::Dot(hit.normal, n), 0.0f);
}

TEST(TriangleBvh, RaysThroughSharedEdgesAndCornersNeverSlipThrough) {
  const Scene grid = CoplanarGrid();
  const TriangleBvh bvh = TriangleBvh::FromMesh(grid.vertices, grid.indices);
  int rays = 0;
  // Only inner corners are used, so there is a neighbouring triangle on the other side of each
  // target for a ray that rounds across the edge.
  for (int z = 1; z < 30; ++z)
    for (int x = 1; x < 30; ++x) {
      const float px = -3.0f + 0.2f * x, pz = -3.0f + 0.2f * z;
      // A corner, the middle of an axis edge, the middle of a diagonal; straight down and slanted.
      for (Vector3 target : {Vector3{px, 0, pz}, Vector3{px + 0.1f, 0, pz}, Vector3{px + 0.1f, 0, pz + 0.1f}})
        for (Vector3 from : {Vector3{0, 2, 0}, Vector3{0.3f, 1, -0.7f}}) {
          const Vector3 o = target + from;
          TriangleBvh::Hit hit;
          // The direction is the whole way to the target, so the hit is at t = 1 however far away
          // the origin is, and the limit of 2 leaves room behind it.
          ASSERT_TRUE(bvh.Raycast(o, target - o, 2, hit)) << target.x << ", " << target.z;
          EXPECT_NEAR(hit.t, 1.0f, 1e-5f);
          // −from can differ from target − o in the last bits, so the packet is not four equal
          // rays. From the slanted origin the signs agree on each axis and the packet walks the
          // tree as one.
          Vector3 dirs[4] = {target - o, target - o, -from, target - o};
          TriangleBvh::Hit hits[4];
          EXPECT_EQ(bvh.RaycastPacket(o, dirs, 2, hits), 0b1111u);
          ++rays;
        }
    }
  EXPECT_EQ(rays, 29 * 29 * 6);

  // A ray lying in the grid's plane, along the edge between two rows, meets none of its
  // triangles (they are edge-on) but the wall behind them.
  Scene withWall = grid;
  withWall.Add({3.5f, -1, -1}, {3.5f, 1, -1}, {3.5f, 0, 1});
  const TriangleBvh walled = TriangleBvh::FromMesh(withWall.vertices, withWall.indices);
  TriangleBvh::Hit hit;
  // z = −0.4 is −3 + 0.2 × 13, the line between two rows, and y = 0 keeps the ray in the plane
  // throughout. The wall at x = 3.5 is 7.5 from the start.
  ASSERT_TRUE(walled.Raycast({-4, 0, -0.4f}, {1, 0, 0}, 20, hit));
  EXPECT_EQ(hit.triangle, withWall.triangles() - 1);
  EXPECT_NEAR(hit.t, 7.5f, 1e-5f);
}

TEST(TriangleBvh, ARayOnTheOuterEdgeOfAMeshHitsIt) {
  // Where two meshes meet (the platform's mesh blocks), each has the seam as an outer edge: a ray
  // exactly on it must hit at least one of them. Here the camera at x = 0 looks straight ahead
  // and down onto a block's edge at x = 0, 2.6 m away (a case that rounding made miss).
  Scene block;
  block.Add({0.208333194f, -1.39999998f, 2.45000005f}, {0, -1.39999998f, 2.20000005f}, {0, -1.39999998f, 2.45000005f});
  const TriangleBvh bvh = TriangleBvh::FromMesh(block.vertices, block.indices);
  TriangleBvh::Hit hit;
  ASSERT_TRUE(bvh.Raycast({0, 0, 0}, {0, -0.535142958f, 0.844761491f}, 10, hit));
  EXPECT_NEAR(hit.t, 2.616f, 1e-3f);
  EXPECT_FALSE(bvh.Raycast({-1e-3f, 0, 0}, {0, -0.535142958f, 0.844761491f}, 10, hit)) << "a millimetre off, no hit";
}

TEST(TriangleBvh, RaysThatCannotBeCastNeverHit) {
  Scene s;
  s.Add({-1, -1, 1}, {1, -1, 1}, {0, 1, 1});
  const TriangleBvh bvh = TriangleBvh::FromMesh(s.vertices, s.indices);
  const Vector3 o{0, 0, 0}, d{0, 0, 1};
  TriangleBvh::Hit hit;
  // Shows that the plain ray hits, at t = 1, so a miss below comes from the one thing its case
  // changes.
  ASSERT_TRUE(bvh.Raycast(o, d, 10, hit));
  struct Bad {
    const char* what;
    Vector3 origin, direction;
    float tMax, tMin;
  };
  const Bad cases[] = {
      {"zero direction", o, {0, 0, 0}, 10, 0},
      {"NaN direction", o, {0, kNaN, 1}, 10, 0},
      {"infinite direction", o, {0, 0, kInf}, 10, 0},
      {"NaN origin", {kNaN, 0, 0}, d, 10, 0},
      {"infinite origin", {0, -kInf, 0}, d, 10, 0},
      {"NaN length", o, d, kNaN, 0},
      {"empty interval", o, d, 0.5f, 2},
      {"beyond the length", o, d, 0.99f, 0},
      {"before the start", o, d, 10, 1.01f},
  };
  for (const Bad& b : cases) {
    EXPECT_FALSE(bvh.Raycast(b.origin, b.direction, b.tMax, hit, Sides::Both, b.tMin)) << b.what;
    EXPECT_FALSE(bvh.Occluded(b.origin, b.direction, b.tMax, Sides::Both, b.tMin)) << b.what;
    // Lanes 0 and 2 keep the good direction, so a bad neighbour must not disturb them.
    const Vector3 dirs[4] = {d, b.direction, d, b.direction};
    TriangleBvh::Hit hits[4];
    const bool sameOrigin = b.origin.x == o.x && b.origin.y == o.y && b.origin.z == o.z;
    // If just the direction is bad, lanes 0 and 2 still hit, which is 0b0101. A bad origin or
    // interval applies to the whole packet and gives 0; comparisons with NaN are false, so those
    // cases land there too.
    EXPECT_EQ(bvh.RaycastPacket(b.origin, dirs, b.tMax, hits, Sides::Both, b.tMin),
              sameOrigin && b.tMax >= 1.0f && b.tMin <= 1.0f ? 0b0101u : 0u)
        << b.what;
  }
  EXPECT_TRUE(bvh.Raycast(o, d, kInf, hit)) << "an unbounded ray";
  EXPECT_EQ(hit.t, 1.0f);
  EXPECT_TRUE(bvh.Raycast(o, d, 1.0f, hit, Sides::Both, 1.0f)) << "both ends are inclusive";

  const TriangleBvh empty = TriangleBvh::FromMesh({}, {});
  EXPECT_FALSE(empty.Raycast(o, d, 10, hit));
  EXPECT_FALSE(empty.Occluded(o, d, 10));
}

TEST(TriangleBvh, BoxQueriesReachingInfinityFindEverythingAndNaNBoxesNothing) {
  // Found by the fuzz target: a box reaching infinity on every axis let the walk into unused
  // slots, whose child is the root, until its stack overflowed.
  Random random(9);
  const Scene s = RandomSoup(random, 50, 3.0f, 0.5f);
  const TriangleBvh bvh = TriangleBvh::FromMesh(s.vertices, s.indices);
  // If the build dropped a triangle, the count of 50 below would fail for another reason than the
  // box walk.
  ASSERT_EQ(bvh.triangleCount(), 50u);
  std::set<uint32_t> all, none;
  bvh.QueryAabb({-kInf, -kInf, -kInf}, {kInf, kInf, kInf}, [&](uint32_t t, Vector3, Vector3, Vector3) { all.insert(t); });
  EXPECT_EQ(all.size(), 50u);
  // One box has the NaN in its lower corner and the other in its upper, so both sides of the
  // overlap comparison are covered.
  bvh.QueryAabb({kNaN, -1, -1}, {1, 1, 1}, [&](uint32_t t, Vector3, Vector3, Vector3) { none.insert(t); });
  bvh.QueryAabb({-1, -1, -1}, {1, 1, kNaN}, [&](uint32_t t, Vector3, Vector3, Vector3) { none.insert(t); });
  EXPECT_TRUE(none.empty());
}

TEST(TriangleBvh, RaysFromAfarAcrossTheFloatRangeStayFinite) {
  Random random(3);
  // Near 1e13 neighbouring floats are about 1e6 apart, so corners spread over 2e7 remain distinct.
  // These 100 and the 100 kept from the huge scene make the 200 expected below.
  Scene s = HugeScene(random), far = RandomSoup(random, 100, 1e13f, 2e7f);
  for (size_t t = 0; t < far.triangles(); ++t) s.Add(far.Corner(t, 0), far.Corner(t, 1), far.Corner(t, 2));
  TriangleBvh::BuildReport report;
  const TriangleBvh bvh = TriangleBvh::FromMesh(s.vertices, s.indices, &report);
  EXPECT_EQ(report.kept, 200u);
  for (int r = 0; r < 200; ++r) {
    const Vector3 o = RandomPoint(random, 3.4e38f);
    const Vector3 d = RandomPoint(random, 1.0f);
    TriangleBvh::Hit hit;
    // No particular triangle is expected here: a hit just has to have a finite distance that is
    // not negative.
    if (bvh.Raycast(o, d, 3.4e38f, hit)) {
      EXPECT_TRUE(std::isfinite(hit.t));
      EXPECT_GE(hit.t, 0.0f);
    }
    // d and −d have opposite signs, so RaycastPacket casts these four one by one. The last
    // direction is close to the float limit, which makes its inverse tiny.
    Vector3 dirs[4] = {d, d * 2.0f, -d, {3e38f, 0, 1}};
    TriangleBvh::Hit hits[4];
    const uint32_t mask = bvh.RaycastPacket(o, dirs, 3.4e38f, hits);
    for (int k = 0; k < 4; ++k) {
      if ((mask >> k) & 1u) {
        EXPECT_TRUE(std::isfinite(hits[k].t));
      }
    }
  }
}

// Packets of rays with zero, negative-zero and denormal components (whose inverses are
// infinite) from near the origin, found by the fuzz target: each ray of a packet finds what it
// finds alone. Their hits lie within the edge slack outside their triangles' bounds, where one
// walk took a hit that the other's boxes kept out, and a farther hit hid a nearer one.
TEST(TriangleBvh, PacketsNearZeroAgreeWithSingleRays) {
  struct Case {
    Vector3 origin;
    Vector3 directions[4];
    std::vector<Vector3> corners;
    float tMax = kInf;
  };
  const Case cases[] = {
      {{0, 0x1p-125f, 0},
       {{-1, 0, -0.0f},
        {-0x1.f6eaa8p-127f, 0x1.ea01bp-124f, -0x1.841918p-128f},
        {-0x1.ae191cp-127f, 0x1.8c49bap-12f, -0x1p-112f},
        {-0.0f, 0x1.6c8b44p-15f, -0x1p-108f}},
       {{0x1p-129f, 0x1.28f5c2p-7f, -0x1.f00588p-128f},
        {0, -0x1p-106f, -0x1.7d1dcp-124f},
        {0x1.5e354p-11f, -0x1.5c28f6p-19f, -0x1.1039d4p-124f}}},
      {{0x1.1039d4p-124f, 1, 1},
       {{0x1.b38fb8p-125f, 0, -1}, {0x1.8p-13f, 0, -0x1p-125f}, {3, 2, -0x1.b38fb8p-125f}, {0, 0, -0x1.f89c88p-128f}},
       {{0, 0x1.45a1cap-15f, -0x1p-129f}, {-0x1.1db22ep-14f, -1, 0x1p-119f}, {-0x1p-131f, 1, 1}}},
      {{-0x1.e10ecp-127f, 0x1.7ep-142f, 0},
       {{2, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 1, 0}},
       {{3, 0, 0},
        {2, 0, 1},
        {3, 0, 1},
        {1, 5, 0},
        {2, 6, 0x1p-144f},
        {1, 6, 0},
        {1, 5, 0},
        {2, 6, 0},
        {2, 0, 0},
        {1, 0, 1},
        {1, 0, 2},
        {2, 0, 1},
        {2, 0, 1},
        {1, 0, 2},
        {2, 0, 2},
        {2, 0, 1},
        {2, 0, 0x1.02p-127f},
        {0, 0x1.fcp-128f, 0x1.02p-127f},
        {3, 0, 2},
        {0x1p-127f, 0, -0.0f},
        {0x1.8007ep-130f, 2, 0x1p-143f}},
       2.0f},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const TriangleBvh bvh = TriangleBvh::FromTriangles(c.corners);
    TriangleBvh::Hit packet[4];
    const uint32_t mask = bvh.RaycastPacket(c.origin, c.directions, c.tMax, packet);
    for (int k = 0; k < 4; ++k) {
      TriangleBvh::Hit single;
      const bool hit = bvh.Raycast(c.origin, c.directions[k], c.tMax, single);
      EXPECT_EQ(((mask >> k) & 1u) != 0, hit) << "case " << i << ", ray " << k;
      if (hit && ((mask >> k) & 1u) != 0) {
        EXPECT_EQ(packet[k].t, single.t) << "case " << i << ", ray " << k;
        EXPECT_EQ(packet[k].triangle, single.triangle) << "case " << i << ", ray " << k;
      }
    }
  }
}

}  // namespace
}  // namespace engine
