/*
 * Exercises the simulation through Application frames: step timing, separate worlds, repeatable
 * results, rebuilds after changes, and clearing on a scene load. All but the determinism case use
 * the shared fixture, whose Steps helper runs frames of 0.02 s. Changes to existing objects take
 * hold at the next step, so the rebuild case steps before it checks their effect.
 */
#include "engine/physics/physics_world.h"

#include <vector>

#include "engine/physics/physics_test_support.h"

using namespace engine;
using namespace engine::physics_test;

namespace {

using PhysicsWorldTest = PhysicsFixture;

// Records the body's height seen at each FixedUpdate: the pose before that step's simulation.
struct HeightProbe : Behaviour<HeightProbe> {
  std::vector<float> heights;
  void FixedUpdate() override { heights.push_back(transform().position().y); }
};

TEST_F(PhysicsWorldTest, StepsOncePerFixedStepRightAfterFixedUpdate) {
  GameObject* ball = Ball("ball", {0, 100, 0});
  auto* probe = ball->AddComponent<HeightProbe>();
  Steps(1);  // the probe starts
  app.Frame(0.1f);  // five fixed steps in one frame
  // The earlier step only started the probe, so the count comes from the long frame alone: 0.1 /
  // 0.02 = 5.
  ASSERT_EQ(probe->heights.size(), 5u);
  // Two equal heights in a row would mean two FixedUpdates with no simulation between them.
  for (size_t i = 1; i < probe->heights.size(); ++i) EXPECT_LT(probe->heights[i], probe->heights[i - 1]);
  // The body, unlike the probe, has lived through all six steps: 0.12 s × -9.81 gives about -1.177
  // m/s.
  EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().y, -9.81f * kStep * 6, 1e-3f);
  app.time().fixedDeltaTime(0.05f);
  app.Frame(0.05f);
  // One longer step joins the earlier 0.12 s, so the speed is -9.81 × 0.17, about -1.668 m/s.
  EXPECT_NEAR(ball->GetComponent<Rigidbody>()->velocity().y, -9.81f * (kStep * 6 + 0.05f), 1e-3f);
}

TEST_F(PhysicsWorldTest, EachApplicationHasItsOwnWorld) {
  Application other;
  other.AddSceneToBuild("Other.scene", [](Scene& s) {
    s.CreateObject("wall")->AddComponent<BoxCollider>();
  });
  other.LoadScene(0);
  other.Frame(0.0f);
  // No step follows, because queries already see a collider enabled since the last sync.
  StaticBox("here", {0, 0, 10}, {1, 1, 1});
  RaycastHit hit;
  // The same ray goes through both worlds; each must report its own box and not the other's.
  ASSERT_TRUE(Physics::Raycast(other, {0, 0, -5}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.gameObject->name, "wall");
  ASSERT_TRUE(Physics::Raycast(app, {0, 0, -5}, {0, 0, 1}, hit));
  EXPECT_EQ(hit.gameObject->name, "here");
  EXPECT_NE(&Physics::World(app), &Physics::World(other));
}

// A heap of boxes and balls tumbling onto a mesh floor; returns every final pose.
std::vector<float> RunScenario() {
  Application app;
  app.AddSceneToBuild("Heap.scene", [](Scene& s) {
    GameObject* floor = s.CreateObject("floor");
    // The grid starts at its corner and spans 20 × 0.5 = 10 m, so this offset centres it under the
    // heap.
    floor->transform().position({-5, 0, -5});
    floor->AddComponent<MeshCollider>()->sharedMesh = GridMesh(20, 0.5f);
    for (int i = 0; i < 12; ++i) {
      GameObject* o = s.CreateObject("piece " + std::to_string(i));
      // Four columns, three rows and two alternating heights. Piece 5 starts at x = -0.25, y =
      // 0.9, z = 0.
      o->transform().position({(i % 4) * 0.45f - 0.7f, 0.4f + (i % 2) * 0.5f, (i / 4) * 0.45f - 0.45f});
      o->transform().rotation(Quaternion::Euler(i * 17.0f, i * 29.0f, i * 7.0f));
      if (i % 2 == 0) o->AddComponent<BoxCollider>()->size = {0.5f, 0.3f, 0.4f};
      else o->AddComponent<SphereCollider>()->radius = 0.2f;
      o->AddComponent<Rigidbody>()->mass = 1.0f + i * 0.1f;
    }
  });
  app.LoadScene(0);
  // Three seconds of frames shorter than the default 0.02 s fixed step, so some frames run no step
  // at all.
  for (int f = 0; f < 180; ++f) app.Frame(1.0f / 60.0f);
  std::vector<float> out;
  for (auto* rb : app.FindObjectsOfType<Rigidbody>()) {
    Vector3 p = rb->transform().position();
    Quaternion q = rb->transform().rotation();
    out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
  }
  return out;
}

TEST(PhysicsDeterminism, TheSameScenarioEndsInTheSamePoses) {
  std::vector<float> first = RunScenario();
  std::vector<float> second = RunScenario();
  ASSERT_EQ(first.size(), 12u * 7u);
  // Compared exactly and without tolerance, so even a rounding difference between the runs fails.
  EXPECT_EQ(first, second);
  // Nothing fell through the floor.
  for (size_t i = 0; i < first.size(); i += 7) EXPECT_GT(first[i + 1], 0.0f) << "piece " << i / 7;
}

TEST_F(PhysicsWorldTest, RebuildsWhenHierarchySizeAndKindChange) {
  Ground();
  GameObject* body = Object("body", {0, 3, 0});
  auto* rb = body->AddComponent<Rigidbody>();
  // Without gravity the body stays at y = 3, which the ray distances below rely on.
  rb->useGravity = false;
  GameObject* part = StaticBox("part", {5, 3, 0}, {1, 1, 1});
  auto* box = part->GetComponent<BoxCollider>();
  Steps(1);
  EXPECT_EQ(box->attachedRigidbody(), nullptr);  // static while it stands alone

  part->transform().SetParent(&body->transform(), true);
  Steps(1);
  EXPECT_EQ(box->attachedRigidbody(), rb);
  // The part is the body's only collider and sits 5 m along x from it, so the centre of mass moves
  // there.
  EXPECT_NEAR(rb->centerOfMass().x, 5.0f, 1e-4f);

  box->size = {2, 2, 2};  // the larger box is hit earlier
  Steps(1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(app, {5, 10, 0}, {0, -1, 0}, hit));
  // The centre at y = 3 plus half of the new 2 m height; the old 1 m box would be hit at 3.5.
  EXPECT_NEAR(hit.point.y, 4.0f, 1e-4f);
  EXPECT_EQ(hit.rigidbody.get(), rb);

  box->isTrigger = true;  // a trigger leaves the body's shape
  Steps(1);
  // The 8 m ray ends at y = 2, above the ground, so only the trigger lies in its path.
  EXPECT_FALSE(Physics::Raycast(app, {5, 10, 0}, {0, -1, 0}, 8.0f, LayerMask::Everything(),
                                QueryTriggerInteraction::Ignore));
  box->isTrigger = false;

  rb->enabled(false);  // without its body the part is static again
  Steps(1);
  EXPECT_EQ(box->attachedRigidbody(), nullptr);
  rb->enabled(true);
  rb->useGravity = true;
  // Falling 2 m takes about 0.64 s; the rest of the three seconds lets the box settle.
  Steps(150);
  EXPECT_NEAR(part->transform().position().y, 1.0f, 0.03f);  // the 2 m box rests on the ground
}

TEST_F(PhysicsWorldTest, SceneLoadsClearTheWorld) {
  app.AddSceneToBuild("Second.scene", [](Scene& s) { s.CreateObject("lone")->AddComponent<SphereCollider>(); });
  Ground();
  Ball("ball", {0, 3, 0});
  Steps(1);
  EXPECT_EQ(world().colliderCount(), 2u);
  app.LoadScene("Second");
  Steps(1);
  EXPECT_EQ(world().colliderCount(), 1u);
  EXPECT_EQ(world().bodyCount(), 0u);
  EXPECT_EQ(world().simulatedObjectCount(), 1u);
  // Holds every warning, error or exception line logged since the fixture subscribed, including
  // those from the scene change.
  EXPECT_TRUE(problems.empty());
}

}  // namespace
