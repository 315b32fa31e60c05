#include "arplatform/sim/baked_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/world.h"

namespace arplatform::sim {
namespace {

using engine::Vector3;

// A 4 m square floor with a half-metre block standing in its middle, and a wall 30 m away from
// anything (its occlusion is even everywhere).
std::shared_ptr<const World> BlockOnFloor() {
  return World::Create(ParseEnvironment(R"({"name": "block on floor", "objects": [
      {"name": "floor", "shape": "box", "position": [0, -0.05, 0], "size": [4, 0.1, 4]},
      {"name": "block", "shape": "box", "position": [0, 0.25, 0], "size": [0.5, 0.5, 0.5]},
      {"name": "far wall", "shape": "box", "position": [0, 1, 30], "size": [4, 2, 0.1]}]})",
                                        "block.json", "."));
}

// The baked shade of the floor's top at (x, z), interpolated over the triangle holding it.
std::optional<float> FloorShadeAt(const engine::Mesh& mesh, float x, float z) {
  const auto& v = mesh.vertices();
  const auto& c = mesh.colors();
  const auto& t = mesh.triangles();
  for (size_t i = 0; i + 2 < t.size(); i += 3) {
    const Vector3 &a = v[t[i]], &b = v[t[i + 1]], &d = v[t[i + 2]];
    if (std::fabs(a.y) > 1e-4f || std::fabs(b.y) > 1e-4f || std::fabs(d.y) > 1e-4f) continue;
    float det = (b.x - a.x) * (d.z - a.z) - (d.x - a.x) * (b.z - a.z);
    if (det == 0.0f) continue;
    float u = ((x - a.x) * (d.z - a.z) - (d.x - a.x) * (z - a.z)) / det;
    float w = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / det;
    if (u < -1e-5f || w < -1e-5f || u + w > 1 + 1e-5f) continue;
    return c[t[i]].r * (1 - u - w) + c[t[i + 1]].r * u + c[t[i + 2]].r * w;
  }
  return std::nullopt;
}

TEST(BakedShading, FacesWithEvenOcclusionStayWholeAndTheFloorDarkensOnlyAtTheBlock) {
  auto world = BlockOnFloor();
  auto meshes = BakeShadedMeshes(*world);
  ASSERT_EQ(meshes.size(), 3u);
  // Nothing is near the far wall: its twelve triangles stay as they are.
  EXPECT_EQ(meshes[2]->triangleCount(), world->objects()[2].mesh->triangleCount());
  // The floor is refined where the block shades it, and only there.
  const size_t floorTriangles = meshes[0]->triangleCount();
  EXPECT_GT(floorTriangles, 12u);
  EXPECT_LT(floorTriangles, 1000u);

  auto beside = FloorShadeAt(*meshes[0], 0.35f, 0.05f);
  auto open = FloorShadeAt(*meshes[0], 1.5f, 1.5f);
  ASSERT_TRUE(beside && open);
  EXPECT_LT(*beside, *open - 0.05f) << "the floor beside the block is not darker";
  EXPECT_GT(*open, 0.95f);
}

TEST(BakedShading, TheRefinedFloorHasNoTJunctions) {
  // A vertex lying inside another triangle's edge can leave a pixel uncovered along it.
  auto meshes = BakeShadedMeshes(*BlockOnFloor());
  const engine::Mesh& floor = *meshes[0];
  const auto& v = floor.vertices();
  const auto& n = floor.normals();
  const auto& t = floor.triangles();
  int junctions = 0;
  for (size_t i = 0; i + 2 < t.size(); i += 3)
    for (int e = 0; e < 3; ++e) {
      const int a = t[i + e], b = t[i + (e + 1) % 3];
      const Vector3 ab = v[b] - v[a];
      for (size_t k = 0; k < v.size(); ++k) {
        if (static_cast<int>(k) == a || static_cast<int>(k) == b || Vector3::Dot(n[k], n[a]) < 0.99f) continue;
        const Vector3 ak = v[k] - v[a];
        float along = Vector3::Dot(ak, ab) / ab.sqrMagnitude();
        if (along <= 1e-4f || along >= 1 - 1e-4f) continue;
        if ((ak - ab * along).magnitude() < 1e-5f) ++junctions;
      }
    }
  EXPECT_EQ(junctions, 0);
}

}  // namespace
}  // namespace arplatform::sim
