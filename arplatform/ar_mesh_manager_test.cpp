/*
 * Drives a mesh manager through a test device and checks that its scene objects match the
 * session's mesh blocks. Each test builds a rig with no session yet, starts one, then advances
 * frames so that blocks can build up. Heights are compared after converting from session to
 * environment space, because the session's origin sits at camera height, not on the floor. The ray
 * cast test is built only with physics.
 */
#include "arplatform/ar_mesh_manager.h"

#include <gtest/gtest.h>

#include "arplatform/ar_test_support.h"
#include "engine/render/mesh_filter.h"
#ifdef TORV_ARPLATFORM_PHYSICS
#include "engine/physics/physics.h"
#endif

namespace arplatform {
namespace {

using engine::Vector3;
using test::ARDevice;

// Members are destroyed in reverse order, so the session and the subscription go before the
// device. The handler captures this, so a rig must stay where it was built.
struct MeshRig {
  ARDevice d;
  ARMeshManager* manager = nullptr;
  int updates = 0;
  engine::Subscription sub;
  std::shared_ptr<ARSession> session;

  MeshRig() {
    d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 60.0f);  // the floor ahead
    manager = d.app->CreateObject("Meshing")->AddComponent<ARMeshManager>();
    manager->meshLayerName = "ARMeshLiDAR";
    sub = manager->meshBlocksUpdated().Subscribe([this](ARMesh&) { ++updates; });
  }
};

TEST(ARMeshManager, BlocksAppearAsTheCameraSeesThemAndGrow) {
  MeshRig rig;
  rig.d.Frames(5);
  EXPECT_EQ(rig.manager->meshObjectCount(), 0) << "no session yet";
  rig.session = rig.d.RunSession();  // meshing comes from the manager, not the configuration
  rig.d.Frames(12);
  ARMesh* mesh = rig.manager->mesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_GT(rig.updates, 0);
  EXPECT_GT(mesh->meshBlockCount(), 0);
  EXPECT_EQ(rig.manager->meshObjectCount(), mesh->meshBlockCount());
  // Holds when faces share no vertices: 10 faces carry 30 vertices.
  EXPECT_EQ(mesh->meshVertexCount(), mesh->meshFaceCount() * 3);
  for (const ARMeshBlock& b : mesh->blocks()) {
    EXPECT_TRUE(b.y == 0 || b.y == -1) << "only the floor (at y = 0) has been seen";
    EXPECT_LE(b.z, 1);
  }
  // Block meshes are in session space: the floor lies 1.4 m below the session's origin.
  const auto& first = *mesh->blocks().front().mesh;
  ASSERT_GT(first.vertexCount(), 0u);
  EXPECT_NEAR(test::ToEnvironment(*rig.session, first.vertices()[0]).y, 0.0f, 1e-4f);

  // The mesh pointer refers to the session's live mesh, so these numbers are copied before the
  // camera moves. Read afterwards, they would be compared with themselves.
  uint32_t version = mesh->meshVersion();
  int blocks = mesh->meshBlockCount(), faces = mesh->meshFaceCount();
  rig.d.Pose({0.0f, 1.4f, -1.0f}, 0.0f, 25.0f);  // table and sofa
  rig.d.Frames(12);
  EXPECT_GT(mesh->meshVersion(), version);
  EXPECT_GT(mesh->meshBlockCount(), blocks);
  EXPECT_GT(mesh->meshFaceCount(), faces);
  EXPECT_EQ(rig.manager->meshObjectCount(), mesh->meshBlockCount());
  engine::Transform* child = rig.manager->meshRoot()->transform().GetChild(0);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->gameObject().name.rfind("MeshBlock ", 0), 0u);
  // Comparing pointers shows that the object uses the session's own mesh, not a copy.
  EXPECT_EQ(child->gameObject().GetComponent<engine::MeshFilter>()->sharedMesh, mesh->blocks().front().mesh);
}

TEST(ARMeshManager, ClearingRemovesEveryObjectAndMeshingStartsAfresh) {
  MeshRig rig;
  rig.session = rig.d.RunSession();
  rig.d.Frames(12);
  ASSERT_GT(rig.manager->meshObjectCount(), 0);
  rig.manager->ClearMeshObjects();
  EXPECT_EQ(rig.manager->meshObjectCount(), 0);
  EXPECT_EQ(rig.manager->mesh()->meshBlockCount(), 0);
  // The object count drops at once, but the root's children are counted a frame later.
  rig.d.Frames(1);
  EXPECT_EQ(rig.d.app->Find("ARMeshRoot")->transform().childCount(), 0u);
  rig.d.Frames(12);
  EXPECT_GT(rig.manager->meshObjectCount(), 0) << "the floor in view is meshed again";
}

#ifdef TORV_ARPLATFORM_PHYSICS
TEST(ARMeshManager, BlocksAreHitByRayCastsOnTheirLayerOnly) {
  MeshRig rig;
  rig.session = rig.d.RunSession();
  rig.d.Frames(12);
  auto& app = *rig.d.app;
  int layer = engine::LayerMask::NameToLayer(app, "ARMeshLiDAR");
  ASSERT_GE(layer, 8);
  EXPECT_EQ(rig.manager->meshLayer(), layer);
  // Straight down onto the seen floor, in session space.
  Vector3 origin = rig.session->worldToSession().MultiplyPoint3x4({0.0f, 1.0f, -0.6f});
  // A direction must not pick up the origin's offset, so this uses MultiplyVector where the start
  // point needs MultiplyPoint3x4.
  Vector3 down = rig.session->worldToSession().MultiplyVector(Vector3::down());
  engine::RaycastHit hit;
  ASSERT_TRUE(engine::Physics::Raycast(app, origin, down, hit, 5.0f, engine::LayerMask::GetMask(app, "ARMeshLiDAR")));
  EXPECT_NEAR(test::ToEnvironment(*rig.session, hit.point).y, 0.0f, 1e-3f);
  EXPECT_EQ(hit.gameObject->layer, layer);
  EXPECT_EQ(hit.gameObject->name.rfind("MeshBlock ", 0), 0u);
  // The same ray must miss on the Default layer and on everything except the mesh layer, so the
  // hit above came from that layer alone.
  EXPECT_FALSE(engine::Physics::Raycast(app, origin, down, hit, 5.0f, engine::LayerMask::Layer(0)));
  EXPECT_FALSE(engine::Physics::Raycast(app, origin, down, hit, 5.0f, ~engine::LayerMask::Layer(layer)));
}
#endif

}  // namespace
}  // namespace arplatform
