/*
 * Tests the built-in shapes through their public functions. The first test builds a fresh mesh of
 * every type and compares its bounds, array sizes, normals and winding with a table of expected
 * cases. The second creates an object in a running Application, clones it, and follows the mesh
 * pointers to see when the two share a mesh and when they part.
 */
#include "engine/render/primitive_meshes.h"

#include <gtest/gtest.h>

#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/application.h"

using namespace engine;

TEST(PrimitiveMeshes, SizesNormalsAndWindingFollowTheConventions) {
  struct Case {
    PrimitiveType type;
    Vector3 min, max;
  };
  const Case cases[] = {
      {PrimitiveType::Cube, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {PrimitiveType::Sphere, {-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}},
      {PrimitiveType::Capsule, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
      {PrimitiveType::Cylinder, {-0.5f, -1.0f, -0.5f}, {0.5f, 1.0f, 0.5f}},
      {PrimitiveType::Plane, {-5.0f, 0.0f, -5.0f}, {5.0f, 0.0f, 5.0f}},
      {PrimitiveType::Quad, {-0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PrimitiveTypeName(c.type));
    auto mesh = CreatePrimitiveMesh(c.type);
    Vector3 min, max;
    mesh->GetBounds(min, max);
    // Comparing both corners catches a wrong size as well as a shape that is off centre.
    EXPECT_LT(Vector3::Distance(min, c.min), 1e-4f);
    EXPECT_LT(Vector3::Distance(max, c.max), 1e-4f);
    ASSERT_EQ(mesh->normals().size(), mesh->vertexCount());
    ASSERT_EQ(mesh->uvs().size(), mesh->vertexCount());
    ASSERT_EQ(mesh->triangles().size() % 3, 0u);
    const auto& v = mesh->vertices();
    const auto& n = mesh->normals();
    for (size_t t = 0; t < mesh->triangles().size(); t += 3) {
      int a = mesh->triangles()[t], b = mesh->triangles()[t + 1], d = mesh->triangles()[t + 2];
      // ASSERT rather than EXPECT: a bad index must end the test before the lines below read
      // outside the arrays.
      ASSERT_TRUE(a >= 0 && b >= 0 && d >= 0 && a < int(v.size()) && b < int(v.size()) && d < int(v.size()));
      Vector3 normal = (n[a] + n[b] + n[d]).normalized();
      // For convex shapes around the origin, the middle of a surface triangle also serves as a
      // direction pointing outwards.
      Vector3 centre = (v[a] + v[b] + v[d]) / 3.0f;
      // Outward: closed shapes around the origin, the flat ones towards their documented face.
      Vector3 outward = c.type == PrimitiveType::Plane  ? Vector3::up()
                        : c.type == PrimitiveType::Quad ? Vector3::back()
                                                        : centre;
      EXPECT_GT(Vector3::Dot(normal, outward), 0.0f) << "triangle " << t / 3;
      // Clockwise seen from the front: in left-handed axes the edge cross points to the front.
      EXPECT_GE(Vector3::Dot(Vector3::Cross(v[b] - v[a], v[d] - v[a]), normal), -1e-6f) << "triangle " << t / 3;
    }
  }
}

TEST(PrimitiveMeshes, CreatePrimitiveSharesTheBuiltInMeshUntilEdited) {
  Application app;
  app.AddSceneToBuild("tests/P.scene", [](Scene&) {});
  app.LoadScene(0);
  app.Frame(0.0f);
  GameObject* a = CreatePrimitive(*app.activeScene(), PrimitiveType::Sphere);
  GameObject* b = app.Instantiate(*a);
  EXPECT_EQ(a->name, "Sphere");
  // Fetched separately from the creation above, so the equal pointers below show that
  // CreatePrimitive used the kept mesh and that Instantiate copied the pointer, not the mesh.
  auto builtin = BuiltinMesh(app, PrimitiveType::Sphere);
  EXPECT_EQ(a->GetComponent<MeshFilter>()->sharedMesh, builtin);
  EXPECT_EQ(b->GetComponent<MeshFilter>()->sharedMesh, builtin);
  ASSERT_NE(a->GetComponent<MeshRenderer>(), nullptr);
  // Editing one object's mesh copies it first; the built-in and the other copy stay as they were.
  size_t vertices = builtin->vertexCount();
  a->GetComponent<MeshFilter>()->mesh().SetVertices({});
  EXPECT_EQ(builtin->vertexCount(), vertices);
  EXPECT_EQ(b->GetComponent<MeshFilter>()->sharedMesh->vertexCount(), vertices);
  EXPECT_NE(a->GetComponent<MeshFilter>()->sharedMesh, builtin);
  // A mesh handed over with mesh(ptr) is kept, not copied, so its owner's edits show.
  auto block = std::make_shared<Mesh>();
  b->GetComponent<MeshFilter>()->mesh(block);
  // Compares addresses, since an equal but copied mesh would not show the owner's later edits.
  EXPECT_EQ(&b->GetComponent<MeshFilter>()->mesh(), block.get());
}
