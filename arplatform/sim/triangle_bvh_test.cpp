/*
 * Checks the tree's closest-hit, packet and occlusion queries against a linear scan over the same
 * triangles, then against unusable and extreme input. The random test builds one scene and sends
 * each bundle of four rays through the packet query and, ray by ray, through the single queries.
 * The scene and rays come from one fixed seed, so the order of the random draws is part of the
 * test.
 */
#include "arplatform/sim/triangle_bvh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/random.h"

namespace arplatform::sim {
namespace {

using engine::Vector3;

// Brute force: the nearest triangle along the ray, either side.
bool Reference(const std::vector<Vector3>& p, Vector3 o, Vector3 d, float tMax, BvhHit& hit) {
  // Solves the ray-triangle equations for each triangle in input order, with no tree involved, so
  // an error in splitting or traversal cannot hide in both answers.
  bool found = false;
  for (size_t i = 0; i < p.size(); i += 3) {
    Vector3 e1 = p[i + 1] - p[i], e2 = p[i + 2] - p[i];
    Vector3 q = Vector3::Cross(d, e2);
    float det = Vector3::Dot(e1, q);
    if (std::fabs(det) < 1e-12f) continue;
    Vector3 s = o - p[i];
    float u = Vector3::Dot(s, q) / det;
    Vector3 r = Vector3::Cross(s, e1);
    float v = Vector3::Dot(d, r) / det;
    float t = Vector3::Dot(e2, r) / det;
    // The limits match Raycast's defaults: open at 1e-5, closed at tMax. On equal distances the
    // earlier triangle stays.
    if (u < 0 || v < 0 || u + v > 1 || t <= 1e-5f || t > tMax || (found && t >= hit.t)) continue;
    hit = {t, static_cast<uint32_t>(i / 3)};
    found = true;
  }
  return found;
}

std::vector<Vector3> RandomScene(engine::Random& random, int count) {
  std::vector<Vector3> p;
  for (int i = 0; i < count; ++i) {
    Vector3 c{random.Range(-5.0f, 5.0f), random.Range(-5.0f, 5.0f), random.Range(-5.0f, 5.0f)};
    // With 600 triangles, 60 draw their size from the wider range. Large triangles give
    // overlapping boxes, which exercise the traversal harder.
    float size = random.Range(0.05f, i % 10 == 0 ? 6.0f : 0.8f);  // a few large ones, as floors and walls
    for (int k = 0; k < 3; ++k)
      p.push_back(c + Vector3{random.Range(-size, size), random.Range(-size, size), random.Range(-size, size)});
  }
  return p;
}

TEST(TriangleBvh, RaysAndPacketsFindTheNearestTriangleAsBruteForceDoes) {
  engine::Random random(42);
  auto scene = RandomScene(random, 600);
  TriangleBvh bvh;
  bvh.Build(scene);
  // Holds only if no random triangle is degenerate, which the fixed seed keeps repeatable.
  EXPECT_EQ(bvh.triangleCount(), 600u);
  int hits = 0;
  for (int r = 0; r < 400; ++r) {
    Vector3 origin{random.Range(-7.0f, 7.0f), random.Range(-7.0f, 7.0f), random.Range(-7.0f, 7.0f)};
    Vector3 base = Vector3{random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)};
    Vector3 dirs[4];
    // A small spread in x and y gives the four rays nearly one direction, as neighbouring pixels
    // have, while they can still hit different triangles.
    for (auto& d : dirs) d = base + Vector3{random.Range(-0.05f, 0.05f), random.Range(-0.05f, 0.05f), 0.0f};
    BvhHit packet[4];
    uint32_t mask = bvh.RaycastPacket(origin, dirs, 20.0f, packet);
    for (int k = 0; k < 4; ++k) {
      BvhHit expected, got;
      bool want = Reference(scene, origin, dirs[k], 20.0f, expected);
      ASSERT_EQ(bvh.Raycast(origin, dirs[k], 20.0f, got), want);
      ASSERT_EQ(((mask >> k) & 1u) != 0, want);
      if (!want) continue;
      ++hits;
      EXPECT_EQ(got.triangle, expected.triangle);
      EXPECT_NEAR(got.t, expected.t, 1e-4f);
      EXPECT_EQ(packet[k].triangle, expected.triangle);
      EXPECT_NEAR(packet[k].t, expected.t, 1e-4f);
      // Brackets the hit from both sides: for t = 5 the segment to 5.001 must be blocked and the
      // one to 4.95 clear.
      EXPECT_TRUE(bvh.Occluded(origin, dirs[k], expected.t + 1e-3f));
      EXPECT_FALSE(bvh.Occluded(origin, dirs[k], expected.t * 0.99f));
    }
  }
  // 1600 rays are cast; without this floor, a scene of misses would pass the loop above.
  EXPECT_GT(hits, 300) << "the scene is dense enough to test something";
}

TEST(TriangleBvh, BadInputIsNeverHit) {
  const float nan = std::nanf("");
  std::vector<Vector3> scene = {{0, 0, 1},   {1, 0, 1}, {0, 1, 1},   // a good triangle
                                {0, 0, 2},   {1, 0, 2}, {2, 0, 2},   // degenerate
                                {nan, 0, 3}, {1, 0, 3}, {0, 1, 3}};  // not finite
  TriangleBvh bvh;
  bvh.Build(scene);
  // One of three triangles is kept, and its source index must still be 0.
  EXPECT_EQ(bvh.triangleCount(), 1u);
  BvhHit hit;
  EXPECT_TRUE(bvh.Raycast({0.2f, 0.2f, 0}, {0, 0, 1}, 10, hit));
  EXPECT_EQ(hit.triangle, 0u);
  EXPECT_TRUE(bvh.Raycast({0.2f, 0.2f, 5}, {0, 0, -1}, 10, hit)) << "two-sided";
  EXPECT_FALSE(bvh.Raycast({0.2f, 0.2f, 0}, {0, 0, 0}, 10, hit));
  EXPECT_FALSE(bvh.Raycast({nan, 0.2f, 0}, {0, 0, 1}, 10, hit));
  // The surface is at t = 1, past the limit of 0.5.
  EXPECT_FALSE(bvh.Raycast({0.2f, 0.2f, 0}, {0, 0, 1}, 0.5f, hit)) << "beyond tMax";
  Vector3 dirs[4] = {{0, 0, 1}, {0, 0, 0}, {0, 0, 1}, {nan, 0, 1}};
  BvhHit hits[4];
  // Lanes 1 and 3 have unusable directions, yet lanes 0 and 2 must still answer: 1 + 4 = 0b0101.
  EXPECT_EQ(bvh.RaycastPacket({0.2f, 0.2f, 0}, dirs, 10, hits), 0b0101u);
  TriangleBvh empty;
  empty.Build({});
  EXPECT_FALSE(empty.Raycast({0, 0, 0}, {0, 0, 1}, 10, hit));
}

TEST(TriangleBvh, CoordinatesNearTheFloatRangeBuildAndCastSafely) {
  // Centroids spanning the whole float range once overflowed the binning into NaN and wrote
  // outside its bins.
  std::vector<Vector3> scene = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
  for (int i = 0; i < 40; ++i) {
    // x runs from about -2.99e38 to 3.03e38: each value is finite, but the extent between them
    // exceeds the largest float.
    float x = (i % 2 ? 1.0f : -1.0f) * 3.4e38f * (0.5f + 0.01f * static_cast<float>(i));
    float far = 3.0e38f;
    scene.insert(scene.end(), {{x, far, 0}, {x * 0.99f, far, 1e37f}, {x, 1e37f, 0}});
    scene.insert(scene.end(), {{static_cast<float>(i), 0, 5}, {i + 0.5f, 0, 5}, {static_cast<float>(i), 0.5f, 5}});
  }
  TriangleBvh bvh;
  bvh.Build(scene);
  BvhHit hit;
  ASSERT_TRUE(bvh.Raycast({0.2f, 0.2f, 0}, {0, 0, 1}, 10, hit));
  // The small triangle for i = 0 lies on this ray too, at t = 5, so index 0 also shows that the
  // nearer one wins.
  EXPECT_EQ(hit.triangle, 0u);
  // Hit or miss are both accepted here; a reported distance must be finite.
  if (bvh.Raycast({3.3e38f, 3.3e38f, -3.3e38f}, {-1, -1, 1}, 3.4e38f, hit)) EXPECT_TRUE(std::isfinite(hit.t));
  Vector3 dirs[4] = {{0, 0, 1}, {3e38f, 0, 1}, {0, -3e38f, 1}, {1, 1, 1}};
  BvhHit hits[4];
  EXPECT_EQ(bvh.RaycastPacket({0.2f, 0.2f, 0}, dirs, 10, hits) & 1u, 1u);
}

}  // namespace
}  // namespace arplatform::sim
