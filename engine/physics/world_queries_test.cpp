/*
 * Casts rays into small scenes built from the fixture's helpers and compares the hits with
 * distances, normals and triangle indices worked out by hand. Each test adds its objects first and
 * casts afterwards, because the first cast brings newly registered colliders into Bullet without
 * needing a step. A later move or mesh edit shows up only after a sync or a step, and some tests
 * check exactly that delay. Where many inputs share one scene, a local table of cases is looped
 * over, with the case name attached to the failure message.
 */
#include <cmath>
#include <limits>

#include "engine/physics/physics_test_support.h"

using namespace engine;
using namespace engine::physics_test;

namespace {

using RaycastTest = PhysicsFixture;

// The unit box at z = 5 has its front face at 5 - 0.5 = 4.5, the 2 m box at z = 10 has its face at
// 9, and the ball at z = 15 is met at 14.5. The cast normalises its direction, so (0, 0, 2) still
// gives a distance in world units, not half of it.
TEST_F(RaycastTest, ReportsTheNearestColliderAndAllHitsInOrder) {
  GameObject* near = StaticBox("near", {0, 0, 5}, {1, 1, 1});
  GameObject* far = StaticBox("far", {0, 0, 10}, {2, 2, 2});
  GameObject* ball = Ball("ball", {0, 0, 15});
  ball->GetComponent<Rigidbody>()->useGravity = false;
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(app, {0, 0, 0}, {0, 0, 2}, hit));  // the direction need not be unit length
  EXPECT_EQ(hit.gameObject.get(), near);
  EXPECT_EQ(hit.collider.get(), near->GetComponent<BoxCollider>());
  // A static box has no owning body, so the hit's rigidbody reference stays empty; the ball below
  // covers the opposite case.
  EXPECT_FALSE(hit.rigidbody);
  EXPECT_NEAR(hit.distance, 4.5f, 1e-5f);
  EXPECT_NEAR(Vector3::Distance(hit.point, {0, 0, 4.5f}), 0.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Distance(hit.normal, {0, 0, -1}), 0.0f, 1e-5f);
  EXPECT_EQ(hit.transform(), &near->transform());

  // The broadphase may hand over candidates in any order, so the order checked here comes from the
  // sort by distance in RaycastAll.
  auto all = Physics::RaycastAll(app, {0, 0, 0}, {0, 0, 1});
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].gameObject.get(), near);
  EXPECT_EQ(all[1].gameObject.get(), far);
  EXPECT_NEAR(all[1].distance, 9.0f, 1e-5f);
  EXPECT_EQ(all[2].gameObject.get(), ball);
  EXPECT_EQ(all[2].rigidbody.get(), ball->GetComponent<Rigidbody>());
  EXPECT_NEAR(all[2].distance, 14.5f, 1e-4f);
}

TEST_F(RaycastTest, HonoursLayerMasksAndMaximumDistance) {
  // The name has to exist before the case table below turns it into a mask.
  world().layers().SetLayerName(8, "ARMeshLiDAR");
  StaticBox("default", {0, 0, 5}, {1, 1, 1});
  // The layer is set before the first cast, whose structure sync copies it into the collider's
  // entry. The ray mask is tested against that copy, not against the object.
  StaticBox("mesh layer", {0, 0, 10}, {1, 1, 1})->layer = 8;
  struct Case {
    const char* name;
    LayerMask mask;
    float maxDistance;
    const char* expected;  // nullptr for a miss
  };
  // The front faces are at 4.5 and 9.5. A reach of 4.4 therefore stops short of the first box and
  // 4.6 just gets there, while 9.0 fails for the second box even though its mask matches.
  const Case cases[] = {
      {"everything", LayerMask::Everything(), 100, "default"},
      {"mesh layer only", LayerMask::GetMask(app, "ARMeshLiDAR"), 100, "mesh layer"},
      {"default only", LayerMask::Layer(0), 100, "default"},
      {"nothing", LayerMask::Nothing(), 100, nullptr},
      {"too short", LayerMask::Everything(), 4.4f, nullptr},
      {"just long enough", LayerMask::Everything(), 4.6f, "default"},
      {"mesh layer out of reach", LayerMask::GetMask(app, "ARMeshLiDAR"), 9.0f, nullptr},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    bool got = world().Raycast({0, 0, 0}, {0, 0, 1}, hit, c.maxDistance, c.mask);
    EXPECT_EQ(got, c.expected != nullptr) << c.name;
    // Both conditions are needed: after a miss the hit holds no object to dereference, and an
    // unexpected hit has no name to compare with.
    if (got && c.expected) {
      EXPECT_EQ(hit.gameObject->name, c.expected) << c.name;
    }
  }
}

TEST_F(RaycastTest, ReportsExactNormalsOnTurnedShapes) {
  struct Case {
    const char* name;
    Vector3 origin, direction;
    Vector3 normal;
    float distance;
  };
  // A box turned 30° about z, a sphere, a capsule lying along x.
  GameObject* box = StaticBox("tilted box", {0, 0, 0}, {2, 2, 2}, Quaternion::Euler(0, 0, 30));
  (void)box;
  // The shapes stand 10 m apart along x, so each ray can meet only the one it is meant for.
  GameObject* sphere = Object("sphere", {10, 0, 0});
  sphere->AddComponent<SphereCollider>()->radius = 1.0f;
  GameObject* capsule = Object("capsule", {20, 0, 0});
  auto* cap = capsule->AddComponent<CapsuleCollider>();
  cap->radius = 0.5f;
  // The height includes both caps: the capsule reaches 1.5 m either way from x = 20. The end ray
  // from x = 25 meets the tip at 21.5 after 3.5 m. The side ray at x = 20.5 falls on the straight
  // part, which ends at x = 21, and meets it at y = 0.5, also after 3.5 m.
  cap->height = 3.0f;
  cap->direction = 0;
  // The turned face normal is about (-0.5, 0.866, 0). At x = 0 the face plane lies at y = 1 /
  // 0.866 = 1.155, so a ray from y = 5 travels about 3.845 m.
  Vector3 up = Quaternion::Euler(0, 0, 30) * Vector3::up();
  // Scaling both axes by this puts the diagonal ray's origin exactly 5 m from the sphere's centre,
  // which leaves 4 m to its surface.
  const float s45 = std::sqrt(0.5f);
  const Case cases[] = {
      // Straight down onto the tilted top face at x = 0: the face plane is 1 m from the centre.
      {"tilted box top", {0, 5, 0}, {0, -1, 0}, up, 5.0f - 1.0f / up.y},
      {"sphere from above", {10, 5, 0}, {0, -1, 0}, {0, 1, 0}, 4.0f},
      {"sphere at 45 degrees", {10 + 5 * s45, 5 * s45, 0}, {-s45, -s45, 0}, {s45, s45, 0}, 4.0f},
      {"capsule end cap", {25, 0, 0}, {-1, 0, 0}, {1, 0, 0}, 3.5f},
      {"capsule side", {20.5f, 4, 0}, {0, -1, 0}, {0, 1, 0}, 3.5f},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    ASSERT_TRUE(world().Raycast(c.origin, c.direction, hit)) << c.name;
    EXPECT_NEAR(Vector3::Distance(hit.normal, c.normal), 0.0f, 1e-4f) << c.name;
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f) << c.name;
  }
}

// The casts without a trigger argument follow the world's queriesHitTriggers flag, so the same
// call finds the solid box before the flag is set and the trigger after it. Collide and Ignore are
// each tried while the flag says the opposite, which shows that an explicit argument wins.
TEST_F(RaycastTest, IgnoresTriggersUnlessAsked) {
  StaticBox("trigger", {0, 0, 3}, {1, 1, 1})->GetComponent<BoxCollider>()->isTrigger = true;
  StaticBox("solid", {0, 0, 6}, {1, 1, 1});
  RaycastHit hit;
  ASSERT_TRUE(world().Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.gameObject->name, "solid");
  ASSERT_TRUE(world().Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::Everything(),
                              QueryTriggerInteraction::Collide));
  EXPECT_EQ(hit.gameObject->name, "trigger");
  world().queriesHitTriggers = true;
  ASSERT_TRUE(world().Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.gameObject->name, "trigger");
  ASSERT_TRUE(world().Raycast({0, 0, 0}, {0, 0, 1}, hit, 100, LayerMask::Everything(),
                              QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.gameObject->name, "solid");
}

TEST_F(RaycastTest, BadRaysMissWithoutHarm) {
  StaticBox("box", {0, 0, 5}, {1, 1, 1});
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    Vector3 origin, direction;
    float maxDistance;
  };
  // All but the last case are turned away before the broadphase is asked. The tiny direction is
  // under the 1e-6 length limit, and a NaN distance fails because the check demands a value
  // greater than zero. The last ray is valid and reaches the exact shape test, where a start
  // inside the box must count as a miss.
  const Case cases[] = {
      {"zero direction", {0, 0, 0}, {0, 0, 0}, 100},
      {"tiny direction", {0, 0, 0}, {0, 0, 1e-9f}, 100},
      {"NaN direction", {0, 0, 0}, {0, nan, 1}, 100},
      {"infinite direction", {0, 0, 0}, {0, 0, inf}, 100},
      {"NaN origin", {nan, 0, 0}, {0, 0, 1}, 100},
      {"zero distance", {0, 0, 0}, {0, 0, 1}, 0},
      {"negative distance", {0, 0, 0}, {0, 0, 1}, -5},
      {"NaN distance", {0, 0, 0}, {0, 0, 1}, nan},
      {"starting inside the box", {0, 0, 5}, {0, 0, 1}, 100},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    EXPECT_FALSE(world().Raycast(c.origin, c.direction, hit, c.maxDistance)) << c.name;
    EXPECT_TRUE(world().RaycastAll(c.origin, c.direction, c.maxDistance).empty()) << c.name;
  }
  // An infinite reach is capped, not a miss.
  EXPECT_TRUE(Physics::Raycast(app, {0, 0, 0}, {0, 0, 1}, inf));
}

// A cast syncs structure when it is marked dirty, but does not carry over moved transforms. The
// forward ray therefore still hits the box at its old place until SyncTransforms runs.
// Deactivation needs no such call, because a collider whose component is inactive is skipped
// during the cast.
TEST_F(RaycastTest, SeesNewCollidersAtOnceAndMovedOnesAfterTheNextSync) {
  GameObject* box = StaticBox("box", {0, 0, 5}, {1, 1, 1});
  EXPECT_TRUE(Physics::Raycast(app, {0, 0, 0}, {0, 0, 1}));  // enabled this frame
  box->transform().position({0, 0, -5});
  EXPECT_TRUE(Physics::Raycast(app, {0, 0, 0}, {0, 0, 1}));  // not synced yet
  Physics::SyncTransforms(app);
  EXPECT_FALSE(Physics::Raycast(app, {0, 0, 0}, {0, 0, 1}));
  EXPECT_TRUE(Physics::Raycast(app, {0, 0, 0}, {0, 0, -1}));
  box->SetActive(false);
  EXPECT_FALSE(Physics::Raycast(app, {0, 0, 0}, {0, 0, -1}));
}

TEST_F(RaycastTest, MeshCollidersHitFrontFacesWithTheirTriangle) {
  GameObject* floor = Object("floor", {-1, 2, -1});
  floor->AddComponent<MeshCollider>()->sharedMesh = GridMesh(4, 0.5f);  // 2 m × 2 m at y = 2
  RaycastHit hit;
  // In the mesh's own frame the ray lands at 1.1 on both axes; 1.1 / 0.5 = 2.2 gives cell 2, a
  // fifth of the way into it.
  ASSERT_TRUE(world().Raycast({0.1f, 10, 0.1f}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.distance, 8.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Distance(hit.normal, {0, 1, 0}), 0.0f, 1e-5f);
  EXPECT_EQ(hit.gameObject.get(), floor);
  // (0.1, 0.1) lies in cell (2, 2): its first triangle has index 2 × (4 × 2 + 2) = 20.
  EXPECT_EQ(hit.triangleIndex, 20);
  EXPECT_FALSE(world().Raycast({0.1f, -10, 0.1f}, {0, 1, 0}, hit));  // from behind
  // The flag is read at each cast, so it takes effect without a step or a rebuild.
  world().queriesHitBackfaces = true;
  ASSERT_TRUE(world().Raycast({0.1f, -10, 0.1f}, {0, 1, 0}, hit));
  EXPECT_NEAR(Vector3::Distance(hit.normal, {0, -1, 0}), 0.0f, 1e-5f);  // faces the ray
}

TEST_F(RaycastTest, ARayAlongAMeshsBoundingPlaneStillHitsIt) {
  // A floor block ending at x = 0 (as the platform's 1 m mesh blocks do), and a ray in the plane
  // x = 0 from a camera at x = 0 looking straight ahead and down onto that edge.
  GameObject* floor = Object("floor", {-1, -1.4f, 2.2f});
  floor->AddComponent<MeshCollider>()->sharedMesh = GridMesh(4, 0.25f);  // x from -1 to 0
  // The first ray comes down at z = 2.21, barely inside the block's near edge at 2.2, and the
  // second at z = 2.8. The second also has a negative zero in x, which must be treated like plain
  // zero when the direction is inverted for the broadphase.
  for (const Vector3 direction : {Vector3(0, -0.535142958f, 0.844761491f), Vector3(-0.0f, -1, 2.0f)}) {
    RaycastHit hit;
    ASSERT_TRUE(world().Raycast({0, 0, 0}, direction, hit)) << direction.y << " " << direction.z;
    EXPECT_EQ(hit.gameObject.get(), floor);
    EXPECT_NEAR(hit.point.x, 0.0f, 1e-6f);
    EXPECT_NEAR(hit.point.y, -1.4f, 1e-5f);
  }
}

TEST_F(RaycastTest, MeshCollidersFollowTheirObjectsScaleRotationAndMeshEdits) {
  auto mesh = GridMesh(2, 1.0f);  // 2 m × 2 m at the object's origin
  GameObject* floor = Object("floor", {0, 1, 0}, Quaternion::Euler(0, 0, 180));  // upside down
  floor->transform().localScale({3, 1, 3});
  floor->AddComponent<MeshCollider>()->sharedMesh = mesh;
  RaycastHit hit;
  // Turned over, its front faces down and it spans x in [-6, 0], z in [0, 6].
  EXPECT_FALSE(world().Raycast({-5, 5, 5}, {0, -1, 0}, hit));
  ASSERT_TRUE(world().Raycast({-5, -5, 5}, {0, 1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 1.0f, 1e-5f);
  EXPECT_NEAR(Vector3::Distance(hit.normal, {0, -1, 0}), 0.0f, 1e-5f);

  // The mesh shrinks to one triangle, which after scale and turn has its corners at x = 0 and -3
  // and z = 0 and 3. The old target (-5, 5) is now outside it; (-0.5, 0.5) is inside.
  mesh->SetVertices({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
  mesh->SetTriangles({0, 1, 2});
  Steps(1);  // the edit is seen at the next step
  EXPECT_FALSE(world().Raycast({-5, -5, 5}, {0, 1, 0}, hit));
  ASSERT_TRUE(world().Raycast({-0.5f, -5, 0.5f}, {0, 1, 0}, hit));
  EXPECT_EQ(hit.triangleIndex, 0);
}

TEST_F(RaycastTest, BadMeshesAreReportedAndNeverHit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Vector3> vertices;
    std::vector<int> triangles;
    const char* message;
  };
  // The degenerate case has three points on one line and a triangle that repeats an index. The
  // last case goes out of range at both ends, with 7 and with -2.
  const std::vector<Case> cases = {
      {"no triangles", {{0, 0, 0}, {1, 0, 0}}, {}, "without triangles"},
      {"degenerate only", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2, 0, 0, 1}, "without usable triangles"},
      {"NaN positions", {{nan, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2}, "1 with non-finite positions"},
      {"indices out of range", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 7, 0, 1, -2}, "indices outside its 3 vertices"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = cases[i].name;
    mesh->SetVertices(cases[i].vertices);
    mesh->SetTriangles(cases[i].triangles);
    Object(cases[i].name, {static_cast<float>(i) * 10, 10, 0})->AddComponent<MeshCollider>()->sharedMesh = mesh;
  }
  Object("no mesh", {-10, 0, 0})->AddComponent<MeshCollider>();
  Ground();
  GameObject* ball = Ball("ball", {0, 3, 0});
  // Stepping comes before the log checks because the sync ahead of a step builds the mesh shapes.
  // It also gives the ball time to fall and settle.
  Steps(100);
  for (const Case& c : cases) EXPECT_TRUE(LoggedContaining(c.message)) << c.name;
  EXPECT_TRUE(LoggedContaining("MeshCollider on 'no mesh' has no mesh"));
  for (size_t i = 0; i < cases.size(); ++i) {
    RaycastHit hit;
    // The ray starts 5 m above the mesh's height and ends at y = 9.5, so it would reach a mesh
    // that was wrongly built but cannot hit the ground instead. The 0.2 offset keeps it inside the
    // triangle's outline, not on a corner.
    EXPECT_FALSE(world().Raycast({static_cast<float>(i) * 10 + 0.2f, 15, 0.2f}, {0, -1, 0}, hit, 5.5f))
        << cases[i].name;
  }
  // The rest of the world is unharmed: the ball came to rest on the ground.
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
}

}  // namespace
