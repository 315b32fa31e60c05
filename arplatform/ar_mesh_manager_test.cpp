/*
 * Checks the mesh manager end to end on a simulated device: a test poses the camera, runs a
 * session for some frames, then compares the manager's scene objects with the session's mesh. The
 * rig creates the manager before any session exists, so each test also relies on the manager
 * picking up a session that starts later. Mesh vertices are in session space and are converted
 * back to the environment before their heights are checked. The ray-cast test is built only with
 * the physics layer.
 */
#include "arplatform/ar_mesh_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "arplatform/ar_test_support.h"
#include "engine/render/mesh_filter.h"
#ifdef TORV_ARPLATFORM_PHYSICS
#include "engine/physics/physics.h"
#endif

namespace arplatform {
namespace {

using engine::Vector3;
using test::ARDevice;

// The update handler captures this, so a rig has to stay where it was constructed. The
// subscription is declared after the device and is therefore dropped before it.
struct MeshRig {
  ARDevice d;
  ARMeshManager* manager = nullptr;
  int updates = 0;
  engine::Subscription sub;
  std::shared_ptr<ARSession> session;

  explicit MeshRig(std::shared_ptr<const sim::World> world = sim::World::Default()) : d(std::move(world)) {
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
  // Each triangle owns its three vertices, so 10 faces mean 30 vertices.
  EXPECT_EQ(mesh->meshVertexCount(), mesh->meshFaceCount() * 3);
  for (const ARMeshBlock& b : mesh->blocks()) {
    EXPECT_EQ(b.y, 0) << "only the floor (at y = 0) has been seen";
    EXPECT_LE(b.z, 1);
  }
  // Block meshes are in session space: the floor lies 1.4 m below the session's origin.
  const auto& first = *mesh->blocks().front().mesh;
  ASSERT_GT(first.vertexCount(), 0u);
  EXPECT_NEAR(test::ToEnvironment(*rig.session, first.vertices()[0]).y, 0.0f, 1e-4f);

  // Copied out before the camera moves, because the mesh is updated in place and the pointer would
  // show only the new values.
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
  // Compares pointers: the filter has to show the session's own mesh, since a copy would miss
  // later updates.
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
  // The counts must be zero straight after clearing, while the root's children are checked after a
  // frame has run. That frame must bring no new block, or the child count would not be zero.
  rig.d.Frames(1);
  EXPECT_EQ(rig.d.app->Find("ARMeshRoot")->transform().childCount(), 0u);
  rig.d.Frames(12);
  EXPECT_GT(rig.manager->meshObjectCount(), 0) << "the floor in view is meshed again";
}

// Two views of the same slab make blocks rebuild with patches from both. Counting how many
// triangles cover each lattice point then reveals doubled layers, and floor that was meshed
// although the crate hides it.
TEST(ARMeshManager, AScannedFloorGivesOneLayerOfItsTopOnly) {
  // A 10 cm floor slab with its top at y = 0, a cell boundary, and a crate standing on it.
  sim::EnvironmentDescription env;
  env.name = "slab";
  // The floor spans y from -0.1 to 0. The crate spans y from 0 to 0.5, x from -0.05 to 0.45 and z
  // from -0.65 to -0.15.
  for (auto [name, position, size] : {std::tuple{"floor", Vector3{0, -0.05f, 0}, Vector3{6, 0.1f, 6}},
                                      std::tuple{"crate", Vector3{0.2f, 0.25f, -0.4f}, Vector3{0.5f, 0.5f, 0.5f}}}) {
    sim::EnvironmentObject o;
    o.name = name;
    o.position = position;
    o.size = size;
    env.objects.push_back(o);
  }
  MeshRig rig(sim::World::Create(env));
  rig.session = rig.d.RunSession();
  rig.d.Frames(12);
  rig.d.Pose({0.0f, 1.4f, -1.5f}, -30.0f, 50.0f);
  rig.d.Frames(12);
  ARMesh* mesh = rig.manager->mesh();
  ASSERT_NE(mesh, nullptr);
  ASSERT_GT(mesh->meshFaceCount(), 0);
  // How often each point of a 2 cm lattice over the floor is covered by a floor triangle.
  std::map<std::pair<int, int>, int> cover;
  int floorTriangles = 0;
  for (const ARMeshBlock& b : mesh->blocks()) {
    const auto& v = b.mesh->vertices();
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
      Vector3 p[3];
      for (int k = 0; k < 3; ++k) p[k] = test::ToEnvironment(*rig.session, v[i + k]);
      const Vector3 n = Vector3::Cross(p[1] - p[0], p[2] - p[0]).normalized();
      // One corner above 1 cm is enough to skip a triangle, which drops crate sides that touch the
      // floor. A crate underside at y = 0 would get through and fail the normal check below.
      if (p[0].y > 0.01f || p[1].y > 0.01f || p[2].y > 0.01f) continue;  // the crate
      ++floorTriangles;
      ASSERT_GT(n.y, 0.999f) << "only the floor's top faces the room";
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(p[k].y, 0.0f, 1e-4f);
      const float minX = std::min({p[0].x, p[1].x, p[2].x}), maxX = std::max({p[0].x, p[1].x, p[2].x});
      const float minZ = std::min({p[0].z, p[1].z, p[2].z}), maxZ = std::max({p[0].z, p[1].z, p[2].z});
      // The cast rounds toward zero, so one is added to reach the last lattice column: a maximum
      // of 0.05 gives 2.5, cast to 2, and the loop runs to 3.
      for (int gx = static_cast<int>(std::floor(minX / 0.02f)); gx <= static_cast<int>(maxX / 0.02f) + 1; ++gx)
        for (int gz = static_cast<int>(std::floor(minZ / 0.02f)); gz <= static_cast<int>(maxZ / 0.02f) + 1; ++gz) {
          // Lattice points off every cell edge, so each lies inside one triangle of a layer.
          const float x = (static_cast<float>(gx) + 0.37f) * 0.02f, z = (static_cast<float>(gz) + 0.29f) * 0.02f;
          auto side = [&](Vector3 a, Vector3 b) { return (b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x); };
          const float s0 = side(p[0], p[1]), s1 = side(p[1], p[2]), s2 = side(p[2], p[0]);
          // A point is inside when it lies on the same side of all three edges; both signs count,
          // so winding does not matter. For corners (0,0), (1,0), (0,1) in x and z, the point
          // (0.2, 0.2) gives 0.2, 0.6 and 0.2.
          if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) ++cover[{gx, gz}];
        }
    }
  }
  EXPECT_GT(floorTriangles, 0);
  int twice = 0, underCrate = 0;
  for (const auto& [at, count] : cover) {
    twice += count > 1;
    // The offsets must match those used while counting, or the keys would map back to other
    // points.
    const float x = (static_cast<float>(at.first) + 0.37f) * 0.02f, z = (static_cast<float>(at.second) + 0.29f) * 0.02f;
    // The crate reaches 0.25 m from its centre; 0.24 leaves out points within a centimetre of its
    // edge.
    underCrate += std::fabs(x - 0.2f) < 0.24f && std::fabs(z + 0.4f) < 0.24f;
  }
  EXPECT_EQ(twice, 0) << "of " << cover.size() << " points of the floor";
  EXPECT_EQ(underCrate, 0) << "the floor under the crate is hidden";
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
  // A direction must not pick up the session's translation, hence MultiplyVector where the origin
  // uses MultiplyPoint3x4.
  Vector3 down = rig.session->worldToSession().MultiplyVector(Vector3::down());
  engine::RaycastHit hit;
  ASSERT_TRUE(engine::Physics::Raycast(app, origin, down, hit, 5.0f, engine::LayerMask::GetMask(app, "ARMeshLiDAR")));
  EXPECT_NEAR(test::ToEnvironment(*rig.session, hit.point).y, 0.0f, 1e-3f);
  EXPECT_EQ(hit.gameObject->layer, layer);
  EXPECT_EQ(hit.gameObject->name.rfind("MeshBlock ", 0), 0u);
  // The same ray must miss on the Default layer and on every layer but the mesh's own, so the
  // earlier hit can come only from that layer.
  EXPECT_FALSE(engine::Physics::Raycast(app, origin, down, hit, 5.0f, engine::LayerMask::Layer(0)));
  EXPECT_FALSE(engine::Physics::Raycast(app, origin, down, hit, 5.0f, ~engine::LayerMask::Layer(layer)));
}
#endif

}  // namespace
}  // namespace arplatform
