#include "arplatform/sim/baked_shading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>
#include <optional>

#include "arplatform/sim/environment_loader.h"
#include "arplatform/sim/world.h"

namespace arplatform::sim {
namespace {

using engine::Vector3;

// A 4 m square floor with a half-metre block standing in its middle, and a wall 30 m away from
// anything (its occlusion is even everywhere).
std::shared_ptr<const World> BlockOnFloor(const std::string& floorTexture = "") {
  return World::Create(ParseEnvironment(R"({"name": "block on floor", "objects": [
      {"name": "floor", "shape": "box", "position": [0, -0.05, 0], "size": [4, 0.1, 4])" + floorTexture + R"(},
      {"name": "block", "shape": "box", "position": [0, 0.25, 0], "size": [0.5, 0.5, 0.5]},
      {"name": "far wall", "shape": "box", "position": [0, 1, 30], "size": [4, 2, 0.1]}]})",
                                        "block.json", std::filesystem::path(World::DefaultEnvironmentPath()).parent_path()));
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
  auto meshes = BakeShadedObjects(*world);
  ASSERT_EQ(meshes.size(), 3u);
  // Nothing is near the far wall: its twelve triangles stay as they are.
  EXPECT_EQ(meshes[2][0].mesh->triangleCount(), world->objects()[2].mesh->triangleCount());
  // The floor is refined where the block shades it, and only there.
  const size_t floorTriangles = meshes[0][0].mesh->triangleCount();
  EXPECT_GT(floorTriangles, 12u);
  EXPECT_LT(floorTriangles, 1000u);

  auto beside = FloorShadeAt(*meshes[0][0].mesh, 0.35f, 0.05f);
  auto open = FloorShadeAt(*meshes[0][0].mesh, 1.5f, 1.5f);
  ASSERT_TRUE(beside && open);
  EXPECT_LT(*beside, *open - 0.05f) << "the floor beside the block is not darker";
  EXPECT_GT(*open, 0.95f);
}

TEST(BakedShading, TheRefinedFloorHasNoTJunctions) {
  // A vertex lying inside another triangle's edge can leave a pixel uncovered along it.
  auto meshes = BakeShadedObjects(*BlockOnFloor());
  const engine::Mesh& floor = *meshes[0][0].mesh;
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

TEST(BakedShading, ABakedBoxStaysClosed) {
  // Every edge between two points is met by the opposite edge of a neighbour (faces of the box
  // included), so the renderer can tell the outside and cull the faces turned away.
  auto meshes = BakeShadedObjects(*BlockOnFloor());
  for (size_t m = 0; m < 2; ++m) {
    const auto& v = meshes[m][0].mesh->vertices();
    const auto& t = meshes[m][0].mesh->triangles();
    auto place = [&](int i) {
      return std::tuple{std::lround(v[i].x * 1e4), std::lround(v[i].y * 1e4), std::lround(v[i].z * 1e4)};
    };
    std::map<std::pair<std::tuple<long, long, long>, std::tuple<long, long, long>>, int> edges;
    for (size_t i = 0; i + 2 < t.size(); i += 3)
      for (int e = 0; e < 3; ++e) ++edges[{place(t[i + e]), place(t[i + (e + 1) % 3])}];
    int open = 0;
    for (const auto& [edge, uses] : edges) open += edges.count({edge.second, edge.first}) == 0 ? 1 : 0;
    EXPECT_EQ(open, 0) << meshes[m][0].mesh->name;
    EXPECT_NE(meshes[m][0].mesh->closedSurfaceSign(), 0);
  }
}

TEST(BakedShading, ATexturedFaceWhoseOcclusionVariesGetsATextureOfItsOwn) {
  auto world = BlockOnFloor(R"(, "texture": "textures/wood_floor.jpg", "textureScale": [4, 4])");
  auto parts = BakeShadedObjects(*world)[0];
  // The rest of the floor box, and its top face with a texture of its own on its two triangles.
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_FALSE(parts[0].texture);
  const ShadedPart& top = parts[1];
  ASSERT_TRUE(top.texture);
  EXPECT_EQ(top.mesh->triangleCount(), 2u);
  EXPECT_EQ(top.mesh->closedSurfaceSign(), parts[0].mesh->closedSurfaceSign());
  // As many texels as the tiled texture shows across the face.
  const engine::Texture2D& source = *world->objects()[0].texture;
  EXPECT_EQ(top.texture->width(), 4 * source.width());
  // The texture is the wood times the occlusion: beside the block (texture coordinates are
  // across the 4 m face) it is darker than the wood there; far away it is the wood.
  auto ratio = [&](float x, float z) {
    float u = (x + 2.0f) / 4.0f, v = (z + 2.0f) / 4.0f;
    // Find which way the face's coordinates run from its vertices.
    const auto& p = top.mesh->vertices();
    const auto& uv = top.mesh->uvs();
    for (size_t i = 0; i < p.size(); ++i)
      if (std::fabs(p[i].x - 2.0f) < 1e-3f && std::fabs(p[i].z - 2.0f) < 1e-3f && uv[i].x < 0.5f) u = 1.0f - u;
    engine::Color shaded = top.texture->Sample(u, v);
    engine::Color wood = source.Sample(u * 4.0f, v * 4.0f);
    return (shaded.r + shaded.g + shaded.b) / std::max(1e-3f, wood.r + wood.g + wood.b);
  };
  EXPECT_LT(ratio(0.35f, 0.05f), 0.96f);
  EXPECT_NEAR(ratio(1.5f, 1.5f), 1.0f, 0.02f);
}

}  // namespace
}  // namespace arplatform::sim
