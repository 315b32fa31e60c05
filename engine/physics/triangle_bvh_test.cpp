/*
 * Checks TriangleBvh by building it from small triangle lists and comparing its ray casts and box
 * queries with answers worked out independently. Random triangle soups go through BruteForce and
 * Raycast with the same rays, while the box query is compared with a plain scan over triangle
 * bounds. The remaining tests use hand-made lists to pin down the edges: rejected input and its
 * counts in BuildReport, coordinates near the float limit, empty input, and which side counts as
 * front.
 */
#include "engine/physics/triangle_bvh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "engine/core/mesh.h"
#include "engine/core/random.h"

using engine::Mesh;
using engine::Random;
using engine::Vector3;
using engine::physics_internal::TriangleBvh;

namespace {

// Reference answer: every triangle tested, nearest t on the allowed sides.
bool BruteForce(const std::vector<Vector3>& v, const std::vector<int>& idx, Vector3 o, Vector3 d, float tMax,
                TriangleBvh::Sides sides, float& bestT) {
  bool found = false;
  // bestT doubles as the search limit and shrinks with each accepted hit; on a miss the caller is
  // left with tMax.
  bestT = tMax;
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    Vector3 a = v[idx[i]], b = v[idx[i + 1]], c = v[idx[i + 2]];
    Vector3 n = Vector3::Cross(b - a, c - a);
    float denom = Vector3::Dot(n, d);
    // A ray parallel to the plane, or a zero-area triangle with its zero normal, gives 0 here and
    // has to be skipped before the division below.
    if (denom == 0.0f) continue;
    bool front = denom < 0.0f;
    if ((sides == TriangleBvh::Sides::Front && !front) || (sides == TriangleBvh::Sides::Back && front)) continue;
    // n is not normalised, but its length is in both numerator and denominator and cancels, so t
    // is measured in lengths of d.
    float t = Vector3::Dot(n, a - o) / denom;
    if (t < 0.0f || t > bestT) continue;
    Vector3 p = o + d * t;
    // Inside when p is on the same side of all three edges as the normal.
    if (Vector3::Dot(Vector3::Cross(b - a, p - a), n) < 0 || Vector3::Dot(Vector3::Cross(c - b, p - b), n) < 0 ||
        Vector3::Dot(Vector3::Cross(a - c, p - c), n) < 0)
      continue;
    bestT = t;
    found = true;
  }
  return found;
}

struct SoupCase {
  // Becomes the suffix of the test's name, so it must be unique within the suite and use only
  // characters GoogleTest accepts there.
  const char* name;
  int triangles;
  bool duplicates;  // every triangle the same: centroids coincide, the build must still split
};

class TriangleBvhSoup : public ::testing::TestWithParam<SoupCase> {};

TEST_P(TriangleBvhSoup, RaycastsMatchBruteForceOnBothSidesAndFrontOnly) {
  Random rng(17);
  std::vector<Vector3> v;
  std::vector<int> idx;
  for (int i = 0; i < GetParam().triangles; ++i) {
    Vector3 c = GetParam().duplicates ? Vector3{0, 0, 0} : Vector3{rng.Range(-5.f, 5.f), rng.Range(-5.f, 5.f), rng.Range(-5.f, 5.f)};
    for (int k = 0; k < 3; ++k) {
      // With duplicates, k picks the corner, so each triangle is (0,0,0), (1,0,0), (0,1,0).
      // Corners are not shared between triangles: triangle i owns vertices 3i to 3i + 2.
      v.push_back(c + (GetParam().duplicates ? Vector3{k == 1 ? 1.f : 0.f, k == 2 ? 1.f : 0.f, 0}
                                             : Vector3{rng.Range(-1.f, 1.f), rng.Range(-1.f, 1.f), rng.Range(-1.f, 1.f)}));
      idx.push_back(static_cast<int>(v.size()) - 1);
    }
  }
  TriangleBvh::BuildReport report;
  auto bvh = TriangleBvh::Build(v, idx, report);
  ASSERT_EQ(report.kept, static_cast<size_t>(GetParam().triangles));
  int hits = 0;
  for (int r = 0; r < 400; ++r) {
    // Soup vertices stay within ±6 on each axis, so none is farther from an origin than 14·√3,
    // about 24.2. The ray length of 30 therefore never cuts off a hit.
    Vector3 o{rng.Range(-8.f, 8.f), rng.Range(-8.f, 8.f), rng.Range(-8.f, 8.f)};
    Vector3 target{rng.Range(-2.f, 2.f), rng.Range(-2.f, 2.f), rng.Range(-2.f, 2.f)};
    Vector3 d = (target - o).normalized();
    for (auto sides : {TriangleBvh::Sides::Both, TriangleBvh::Sides::Front}) {
      float expected = 0.0f;
      bool want = BruteForce(v, idx, o, d, 30.0f, sides, expected);
      TriangleBvh::RayHit hit;
      bool got = bvh->Raycast(o, d, 30.0f, sides, hit);
      ASSERT_EQ(got, want) << "ray " << r;
      if (got) {
        // The distance is compared rather than the triangle number, because coincident triangles
        // tie at the same t and either one is a correct answer.
        EXPECT_NEAR(hit.t, expected, 1e-3f) << "ray " << r;
        ++hits;
      }
    }
  }
  // Without this, a soup that the rays miss entirely would pass with both sides agreeing on
  // nothing.
  EXPECT_GT(hits, 0);
}

INSTANTIATE_TEST_SUITE_P(Soups, TriangleBvhSoup,
                         ::testing::Values(SoupCase{"one", 1, false}, SoupCase{"few", 7, false},
                                           SoupCase{"many", 600, false}, SoupCase{"coincident", 100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TriangleBvh, LeavesOutBadTrianglesAndCountsThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Vector3> v{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {nan, 0, 0}};
  std::vector<int> idx{0, 1, 2,   // good, faces up
                       0, 2, 3,   // collinear: zero area
                       0, 1, 9,   // index past the end
                       -1, 1, 2,  // negative index
                       0, 1, 4,   // NaN vertex
                       0, 1};     // trailing indices
  TriangleBvh::BuildReport report;
  auto bvh = TriangleBvh::Build(v, idx, report);
  // The list holds 17 indices: 17 / 3 gives 5 whole triangles and 2 left over. The five split into
  // 1 kept, 1 degenerate, 2 with invalid indices and 1 non-finite.
  EXPECT_EQ(report.inputTriangles, 5u);
  EXPECT_EQ(report.kept, 1u);
  EXPECT_EQ(report.degenerate, 1u);
  EXPECT_EQ(report.invalidIndices, 2u);
  EXPECT_EQ(report.nonFinite, 1u);
  EXPECT_EQ(report.trailingIndices, 2u);
  TriangleBvh::RayHit hit;
  // Cross((0,0,1), (1,0,0)) is (0,1,0), so a downward ray meets the front, and from y = 1 it
  // travels exactly 1.
  ASSERT_TRUE(bvh->Raycast({0.2f, 1, 0.2f}, {0, -1, 0}, 10, TriangleBvh::Sides::Front, hit));
  EXPECT_EQ(hit.triangle, 0);  // numbered as in the source list
  EXPECT_NEAR(hit.t, 1.0f, 1e-6f);
}

TEST(TriangleBvh, CoordinatesNearTheFloatRangeBuildAndCastSafely) {
  // Centroids spanning the whole float range once overflowed the binning into an invalid bin.
  std::vector<Vector3> v{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  std::vector<int> idx{0, 1, 2};
  for (int i = 0; i < 40; ++i) {
    // Signs alternate and the size grows from 1.7e38 at i = 0 to about 3.03e38 at i = 39. Each x
    // is finite, yet the distance between the two extremes is about 6e38, which overflows a float
    // to infinity.
    float x = (i % 2 ? 1.0f : -1.0f) * 3.4e38f * (0.5f + 0.01f * static_cast<float>(i));
    int first = static_cast<int>(v.size());
    v.insert(v.end(), {{x, 3e38f, 0}, {x * 0.99f, 3e38f, 1e37f}, {x, 1e37f, 0}});
    idx.insert(idx.end(), {first, first + 1, first + 2});
  }
  TriangleBvh::BuildReport report;
  auto bvh = TriangleBvh::Build(v, idx, report);
  TriangleBvh::RayHit hit;
  // The huge triangles start at y = 1e37, far out of reach of this ray, so only the small one at
  // the origin can be the answer.
  ASSERT_TRUE(bvh->Raycast({0.2f, 1, 0.2f}, {0, -1, 0}, 10, TriangleBvh::Sides::Both, hit));
  EXPECT_EQ(hit.triangle, 0);
  int visited = 0;
  bvh->QueryAabb({-1, -1, -1}, {1, 1, 1}, [&](int, Vector3, Vector3, Vector3) { ++visited; });
  EXPECT_GE(visited, 1);
}

TEST(TriangleBvh, EmptyInputBuildsAnIndexThatNothingHits) {
  TriangleBvh::BuildReport report;
  // Even with no triangles Build has to return an object, since both queries below are called
  // through it.
  auto bvh = TriangleBvh::Build({}, {}, report);
  TriangleBvh::RayHit hit;
  EXPECT_FALSE(bvh->Raycast({0, 1, 0}, {0, -1, 0}, 10, TriangleBvh::Sides::Both, hit));
  int visited = 0;
  bvh->QueryAabb({-1, -1, -1}, {1, 1, 1}, [&](int, Vector3, Vector3, Vector3) { ++visited; });
  EXPECT_EQ(visited, 0);
}

TEST(TriangleBvh, FrontIsTheSideRecalculateNormalsPointsTo) {
  Mesh mesh;
  mesh.SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  mesh.SetTriangles({0, 1, 2});
  mesh.RecalculateNormals();
  // Taking the direction from the mesh instead of writing it down ties the two winding conventions
  // together: a change in just one of them fails here.
  Vector3 n = mesh.normals()[0];
  TriangleBvh::BuildReport report;
  auto bvh = TriangleBvh::Build(mesh.vertices(), mesh.triangles(), report);
  Vector3 inside{0.2f, 0.2f, 0};
  TriangleBvh::RayHit hit;
  EXPECT_TRUE(bvh->Raycast(inside + n, -n, 5, TriangleBvh::Sides::Front, hit));
  EXPECT_FALSE(bvh->Raycast(inside - n, n, 5, TriangleBvh::Sides::Front, hit));
  EXPECT_TRUE(bvh->Raycast(inside - n, n, 5, TriangleBvh::Sides::Back, hit));
  // A back hit still reports the normal of the front side; it is not flipped towards the ray's
  // origin.
  EXPECT_GT(Vector3::Dot(hit.normal, n), 0.0f);
}

TEST(TriangleBvh, BoxQueryReportsExactlyTheOverlappingTriangles) {
  Random rng(5);
  std::vector<Vector3> v;
  std::vector<int> idx;
  for (int i = 0; i < 300; ++i) {
    Vector3 c{rng.Range(-10.f, 10.f), rng.Range(-10.f, 10.f), rng.Range(-10.f, 10.f)};
    for (int k = 0; k < 3; ++k) {
      v.push_back(c + Vector3{rng.Range(-.5f, .5f), rng.Range(-.5f, .5f), rng.Range(-.5f, .5f)});
      idx.push_back(static_cast<int>(v.size()) - 1);
    }
  }
  TriangleBvh::BuildReport report;
  auto bvh = TriangleBvh::Build(v, idx, report);
  Vector3 lo{-3, -2, -4}, hi{2, 3, 1};
  std::set<int> expected, got;
  for (int t = 0; t < 300; ++t) {
    Vector3 a = v[t * 3], b = v[t * 3 + 1], c = v[t * 3 + 2];
    Vector3 mn = Vector3::Min(a, Vector3::Min(b, c)), mx = Vector3::Max(a, Vector3::Max(b, c));
    // Overlap is judged on the triangle's bounding box, not its exact surface, and touching counts
    // because the comparisons include equality. A box separated on a single axis is out.
    if (mn.x <= hi.x && mx.x >= lo.x && mn.y <= hi.y && mx.y >= lo.y && mn.z <= hi.z && mx.z >= lo.z) expected.insert(t);
  }
  bvh->QueryAabb(lo, hi, [&](int t, Vector3, Vector3, Vector3) { got.insert(t); });
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(got, expected);
}

}  // namespace
