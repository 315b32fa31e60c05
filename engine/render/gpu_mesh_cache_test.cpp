/*
 * Checks the mesh cache through Get, Evict and size alone: which winding it records for closed,
 * open and dynamic meshes, and how an entry follows its mesh through edits and destruction. The
 * second test is one sequence with rising epochs, so its final size depends on the earlier steps.
 */
#include "engine/render/gpu_mesh_cache.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/render/primitive_meshes.h"
#include "engine/render/test_graphics.h"

using namespace engine;

namespace {

// Edits the mesh in place and hands the same pointer back. Swapping the last two corners turns (0,
// 1, 2) into (0, 2, 1), which flips the facing.
std::shared_ptr<Mesh> Reversed(std::shared_ptr<Mesh> mesh) {
  std::vector<int> t = mesh->triangles();
  for (size_t i = 0; i + 2 < t.size(); i += 3) std::swap(t[i + 1], t[i + 2]);
  mesh->SetTriangles(t);
  return mesh;
}

}  // namespace

TEST(GpuMeshCache, ClosedMeshesRecordTheirOutwardWinding) {
  engine::testing::TestGraphics();
  GpuMeshCache cache;
  auto open = CreatePrimitiveMesh(PrimitiveType::Cube);
  auto t = open->triangles();
  // Goes from 36 indices to 33, leaving the edges of the lost triangle with a neighbour on one
  // side only.
  t.resize(t.size() - 3);  // one triangle missing
  open->SetTriangles(t);
  struct Case {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    GLenum winding;
  };
  const Case cases[] = {
      {"cube", CreatePrimitiveMesh(PrimitiveType::Cube), GL_CW},
      {"sphere", CreatePrimitiveMesh(PrimitiveType::Sphere), GL_CW},
      {"capsule", CreatePrimitiveMesh(PrimitiveType::Capsule), GL_CW},
      {"cylinder", CreatePrimitiveMesh(PrimitiveType::Cylinder), GL_CW},
      {"reversed cube", Reversed(CreatePrimitiveMesh(PrimitiveType::Cube)), GL_CCW},
      {"plane", CreatePrimitiveMesh(PrimitiveType::Plane), 0},
      {"quad", CreatePrimitiveMesh(PrimitiveType::Quad), 0},
      {"cube with a hole", open, 0},
  };
  for (const Case& c : cases) {
    const GpuMesh* gpu = cache.Get(c.mesh, 1);
    ASSERT_NE(gpu, nullptr) << c.name;
    EXPECT_EQ(gpu->outwardWinding, c.winding) << c.name;
  }
  // Dynamic meshes change too often to be analysed: always two-sided.
  auto dynamic = CreatePrimitiveMesh(PrimitiveType::Cube);
  // Marked before its first Get, so the very first upload already treats it as dynamic.
  dynamic->MarkDynamic();
  EXPECT_EQ(cache.Get(dynamic, 1)->outwardWinding, 0u);
}

TEST(GpuMeshCache, EntriesFollowTheMeshNotItsAddress) {
  engine::testing::TestGraphics();
  GpuMeshCache cache;
  auto mesh = CreatePrimitiveMesh(PrimitiveType::Cube);
  EXPECT_EQ(cache.Get(mesh, 1)->indexCount, 36);
  mesh->SetTriangles({0, 1, 2});
  mesh->Submit();
  EXPECT_EQ(cache.Get(mesh, 2)->indexCount, 3);
  // Without normals each triangle gets its own vertices and face normal.
  auto bare = std::make_shared<Mesh>();
  bare->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  bare->SetTriangles({0, 1, 2, 2, 1, 3});
  EXPECT_EQ(cache.Get(bare, 3)->indexCount, 6);
  // Released once the mesh is gone.
  mesh.reset();
  // The mesh was last used at epoch 2, so it has idled for 2 of 1000 epochs; only its expired
  // owner can remove it. The bare mesh is still held and stays.
  cache.Evict(4, 1000);
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(cache.Get(nullptr, 5), nullptr);
}
