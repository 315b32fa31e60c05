/*
 * Exercises Rigidbody in a stepped physics world: the tests build bodies with the fixture's
 * helpers, advance the simulation with Steps and compare velocities, poses, sleep state or log
 * lines with values worked out by hand. Bodies for force arithmetic float without gravity or
 * angular drag, so that the applied push alone changes their motion. Where mass properties are
 * read, a step comes first, because a body has no inertia to report until a physics sync has put
 * it in the world. Forces and torques then show up in the velocity after the following step.
 */
#include "engine/physics/rigidbody.h"

#include <cmath>
#include <functional>
#include <limits>

#include "engine/physics/physics_test_support.h"

using namespace engine;
using namespace engine::physics_test;

namespace {

// Calls `push` on every FixedUpdate, as a scene's driving component would.
struct Pusher : Behaviour<Pusher> {
  std::function<void(Rigidbody&)> push;
  void FixedUpdate() override {
    // The Rigidbody is dereferenced unchecked, so a Pusher belongs on an object that has one; an
    // unset push does nothing.
    if (push) push(*GetComponent<Rigidbody>());
  }
};

class RigidbodyTest : public PhysicsFixture {
 protected:
  // A body floating free of gravity, for force arithmetic.
  Rigidbody* FreeBody(const std::string& name, float mass, Vector3 position = {}) {
    // With a 0.5 m radius the solid sphere's inertia is 0.4 · m · 0.25, which gives the 0.1 kg·m²
    // that the torque test expects for 1 kg.
    GameObject* o = Ball(name, position, 0.5f, mass);
    auto* rb = o->GetComponent<Rigidbody>();
    rb->useGravity = false;
    // The default of 0.05 would scale the spin by about 0.999 per step, an error near 1e-4 on 0.1
    // rad/s, more than the 1e-5 that the torque checks allow.
    rb->angularDrag = 0.0f;
    return rb;
  }
};

TEST_F(RigidbodyTest, AccelerationForOneSecondReachesOneMetrePerSecondWhateverTheMass) {
  std::vector<Rigidbody*> bodies;
  for (float mass : {0.1f, 1.0f, 50.0f}) {
    // Puts the balls at x = 0.3, 3 and 150, far enough apart for 0.5 m radii not to touch.
    Rigidbody* rb = FreeBody("body", mass, {mass * 3, 0, 0});
    rb->gameObject().AddComponent<Pusher>()->push = [](Rigidbody& r) {
      r.AddForce({0, 0, 1}, ForceMode::Acceleration);
    };
    bodies.push_back(rb);
  }
  Steps(1);  // the pushers start; their FixedUpdate runs from the next step on
  Steps(50);
  for (Rigidbody* rb : bodies) {
    EXPECT_NEAR(rb->velocity().z, 1.0f, 1e-4f) << rb->mass;
    // Velocity is updated before position, so n steps cover a · dt² · n(n + 1) / 2 = 0.0004 · 1275
    // = 0.51 m, not the 0.5 m of the exact integral.
    EXPECT_NEAR(rb->transform().position().z, 0.51f, 1e-3f) << rb->mass;  // semi-implicit Euler
  }
}

TEST_F(RigidbodyTest, ForceModesScaleWithMassAsDocumented) {
  struct Case {
    ForceMode mode;
    float expectedDeltaV;  // for a push of 2 on a 4 kg body over one 0.02 s step
  };
  // The expected changes are 0.01, 0.04, 0.5 and 2 m/s: the first two modes carry the step length,
  // while Force and Impulse divide by the mass.
  const Case cases[] = {{ForceMode::Force, 2.0f / 4.0f * kStep},
                        {ForceMode::Acceleration, 2.0f * kStep},
                        {ForceMode::Impulse, 2.0f / 4.0f},
                        {ForceMode::VelocityChange, 2.0f}};
  std::vector<Rigidbody*> bodies;
  for (size_t i = 0; i < std::size(cases); ++i) bodies.push_back(FreeBody("b", 4.0f, {static_cast<float>(i) * 3, 0, 0}));
  Steps(1);
  for (size_t i = 0; i < bodies.size(); ++i) bodies[i]->AddForce({2, 0, 0}, cases[i].mode);
  Steps(1);
  for (size_t i = 0; i < bodies.size(); ++i)
    EXPECT_NEAR(bodies[i]->velocity().x, cases[i].expectedDeltaV, 1e-5f) << "mode " << i;
}

TEST_F(RigidbodyTest, EqualAndOppositeAccelerationsInOneStepCancel) {
  Rigidbody* rb = FreeBody("car", 800.0f);
  rb->gameObject().AddComponent<Pusher>()->push = [](Rigidbody& r) {
    r.AddForce({0, 0, 1}, ForceMode::Acceleration);   // accelerate
    r.AddForce({0, 0, -1}, ForceMode::Acceleration);  // reverse
  };
  Steps(10);
  // Exact equality holds because the pending accelerations sum to exactly zero before they are
  // integrated, which leaves no rounding residue to build up over the steps.
  EXPECT_EQ(rb->velocity(), Vector3::zero());
  EXPECT_EQ(rb->transform().position(), Vector3::zero());
}

TEST_F(RigidbodyTest, TorqueTurnsALargerBodyMoreSlowly) {
  Rigidbody* small = FreeBody("small", 1.0f, {-3, 0, 0});
  Rigidbody* large = FreeBody("large", 1.0f, {3, 0, 0});
  // Set before the first step, so the inertia is worked out from the 1 m radius.
  large->GetComponent<SphereCollider>()->radius = 1.0f;
  Steps(1);
  // Solid spheres: I = 0.4 m r², so the 1 m sphere has four times the inertia of the 0.5 m one.
  EXPECT_NEAR(small->inertiaTensor().y, 0.1f, 1e-5f);
  EXPECT_NEAR(large->inertiaTensor().y, 0.4f, 1e-5f);
  small->AddTorque({0, 0.5f, 0});
  large->AddTorque({0, 0.5f, 0});
  Steps(1);
  // 0.5 / 0.1 · 0.02 = 0.1 rad/s for the small sphere, against 0.025 for the large one.
  EXPECT_NEAR(small->angularVelocity().y, 0.5f / 0.1f * kStep, 1e-5f);
  EXPECT_NEAR(large->angularVelocity().y, 0.5f / 0.4f * kStep, 1e-5f);
  // An angular acceleration ignores the inertia.
  small->AddTorque({0, 1, 0}, ForceMode::Acceleration);
  large->AddTorque({0, 1, 0}, ForceMode::Acceleration);
  // The accelerations just added are still pending, so these readings are the spin from before
  // them.
  float before = small->angularVelocity().y, largeBefore = large->angularVelocity().y;
  Steps(1);
  EXPECT_NEAR(small->angularVelocity().y - before, kStep, 1e-5f);
  EXPECT_NEAR(large->angularVelocity().y - largeBefore, kStep, 1e-5f);
  // A positive turn about y turns the way Quaternion::AngleAxis does.
  Quaternion q = small->transform().rotation();
  float angle;
  Vector3 axis;
  q.ToAngleAxis(angle, axis);
  // A rotation can be given as an angle and axis or as both negated; the product has the same sign
  // either way.
  EXPECT_GT(axis.y * angle, 0.0f);
}

TEST_F(RigidbodyTest, CentreOfMassAndInertiaComeFromTheColliders) {
  GameObject* body = Object("body", {10, 5, 0});
  auto* rb = body->AddComponent<Rigidbody>();
  rb->mass = 2.0f;
  rb->useGravity = false;
  body->AddComponent<BoxCollider>()->size = {1, 1, 1};
  GameObject* part = Object("part");
  // The child has no Rigidbody of its own, so its collider joins the parent's body.
  part->transform().SetParent(&body->transform(), false);
  part->transform().localPosition({3, 0, 0});
  part->AddComponent<BoxCollider>()->size = {1, 1, 1};
  Steps(1);
  // Two equal cubes weigh the same: the centre lies halfway, 1.5 m along x.
  EXPECT_NEAR(rb->centerOfMass().x, 1.5f, 1e-5f);
  EXPECT_NEAR(rb->worldCenterOfMass().x, 11.5f, 1e-5f);
  // About y: each cube m/6 a² plus m d² for its 1.5 m offset: 2 × (1/6 + 1 × 2.25) = 4.8333.
  Vector3 inertia = rb->inertiaTensor();
  float moments[3] = {inertia.x, inertia.y, inertia.z};
  // The order of the principal moments depends on how the inertia is diagonalised, so they are
  // sorted. The smallest, 2/6, is about the x axis that joins the cubes; the other two are equal.
  std::sort(moments, moments + 3);
  EXPECT_NEAR(moments[0], 2.0f / 6.0f, 1e-3f);
  EXPECT_NEAR(moments[2], 2.0f * (1.0f / 6.0f + 2.25f), 1e-3f);
  // A push through the centre of mass does not turn the body.
  rb->AddForce({0, 0, 10});
  Steps(5);
  EXPECT_NEAR(rb->angularVelocity().magnitude(), 0.0f, 1e-5f);
}

TEST_F(RigidbodyTest, FallsUnderGravityAndItsObjectFollows) {
  GameObject* ball = Ball("ball", {0, 10, 0});
  Steps(1);
  Steps(10);
  auto* rb = ball->GetComponent<Rigidbody>();
  // Gravity acts from the very first step, hence 11 steps and about 2.16 m/s.
  EXPECT_NEAR(rb->velocity().y, -9.81f * kStep * 11, 1e-3f);
  EXPECT_LT(ball->transform().position().y, 10.0f);
  EXPECT_NEAR(ball->transform().position().y, rb->worldCenterOfMass().y, 1e-5f);

  // Moving a dynamic body's object teleports the body there.
  ball->transform().position({5, 20, 0});
  Steps(1);
  EXPECT_NEAR(ball->transform().position().x, 5.0f, 1e-5f);
  // Even at the 2.4 m/s or so gathered by now, one step of falling costs about 0.05 m, well within
  // the margin.
  EXPECT_GT(ball->transform().position().y, 19.0f);
}

TEST_F(RigidbodyTest, DragScalesVelocityByTheDocumentedFactor) {
  Rigidbody* rb = FreeBody("b", 1.0f);
  rb->drag = 2.0f;
  Steps(1);
  rb->velocity({10, 0, 0});
  Steps(5);
  // Each step divides the speed by 1.04, so five steps leave about 8.22 m/s.
  EXPECT_NEAR(rb->velocity().x, 10.0f * std::pow(1.0f / (1.0f + 2.0f * kStep), 5.0f), 1e-3f);
}

TEST_F(RigidbodyTest, SleepingBodyWakesForAForce) {
  Ground();
  GameObject* box = StaticBox("crate", {0, 0.5f, 0}, {1, 1, 1});
  auto* rb = box->AddComponent<Rigidbody>();
  // Five simulated seconds give the crate time to settle and fall asleep.
  Steps(250);
  ASSERT_TRUE(rb->IsSleeping());
  float restingY = box->transform().position().y;
  // 15 m/s² beats gravity by about 5.2 m/s², so the crate lifts off instead of merely waking.
  box->AddComponent<Pusher>()->push = [](Rigidbody& r) { r.AddForce({0, 15, 0}, ForceMode::Acceleration); };
  Steps(10);
  EXPECT_FALSE(rb->IsSleeping());
  EXPECT_GT(box->transform().position().y, restingY + 0.01f);
}

TEST_F(RigidbodyTest, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
  Ground();
  GameObject* pusher = StaticBox("pusher", {-2, 0.5f, 0}, {1, 1, 1});
  pusher->AddComponent<Rigidbody>()->isKinematic = true;
  GameObject* crate = StaticBox("crate", {0, 0.5f, 0}, {1, 1, 1});
  crate->AddComponent<Rigidbody>();
  Steps(5);
  for (int i = 0; i < 50; ++i) {
    // Fifty moves of 0.04 m carry the pusher from x = -2 to 0, a steady 2 m/s.
    pusher->transform().Translate({0.04f, 0, 0});
    Steps(1);
  }
  EXPECT_NEAR(pusher->transform().position().x, 0.0f, 1e-4f);  // never moved by the solver
  // The pusher's face ends at x = 0.5 and the crate is 0.5 m deep on each side, so its centre
  // should be near 1; the bound leaves room for slight overlap.
  EXPECT_GT(crate->transform().position().x, 0.9f);
}

TEST_F(RigidbodyTest, ConstraintsHoldFrozenAxes) {
  Rigidbody* rb = FreeBody("b", 1.0f);
  // Gravity is on so that the frozen y axis has to resist a steady pull as well as the upward
  // push.
  rb->useGravity = true;
  rb->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
  Steps(1);
  rb->AddForce({3, 3, 0}, ForceMode::VelocityChange);
  rb->AddTorque({0, 0, 5}, ForceMode::VelocityChange);
  Steps(10);
  EXPECT_NEAR(rb->transform().position().y, 0.0f, 1e-6f);
  // 3 m/s over ten steps of 0.02 s covers 0.6 m along the free axis.
  EXPECT_GT(rb->transform().position().x, 0.5f);
  EXPECT_EQ(rb->angularVelocity(), Vector3::zero());
}

TEST_F(RigidbodyTest, NonFiniteInputsAreRefusedAndABadPoseParksTheBody) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Rigidbody* rb = FreeBody("b", 1.0f);
  Rigidbody* other = FreeBody("other", 1.0f, {5, 0, 0});
  Steps(1);
  rb->AddForce({nan, 0, 0});
  rb->velocity({0, nan, 0});
  rb->AddTorque({0, 0, std::numeric_limits<float>::infinity()});
  EXPECT_TRUE(LoggedContaining("AddForce ignored a non-finite value"));
  EXPECT_TRUE(LoggedContaining("velocity ignored a non-finite value"));
  other->velocity({1, 0, 0});
  Steps(1);
  EXPECT_EQ(rb->velocity(), Vector3::zero());

  rb->transform().position({nan, 0, 0});
  Steps(3);
  EXPECT_TRUE(LoggedContaining("'b' has a non-finite or far-out pose"));
  EXPECT_GT(other->transform().position().x, 5.0f);  // the rest of the world carries on
  // A finite pose is enough to bring the parked body back; without gravity or speed it stays at y
  // = 3.
  rb->transform().position({0, 3, 0});
  Steps(1);
  EXPECT_TRUE(rb->worldCenterOfMass().IsFinite());
  EXPECT_NEAR(rb->worldCenterOfMass().y, 3.0f, 1e-5f);
}

TEST_F(RigidbodyTest, CopiesTakeSettingsButNotMotion) {
  GameObject* original = Ball("original", {0, 0, 0}, 0.5f, 3.0f);
  auto* rb = original->GetComponent<Rigidbody>();
  rb->useGravity = false;
  Steps(1);
  rb->velocity({4, 0, 0});
  // The copy is made while the original is moving, and 5 m away so that the two cannot touch.
  GameObject* copy = app.Instantiate(*original, Vector3{0, 0, 5}, Quaternion::identity());
  auto* copyRb = copy->GetComponent<Rigidbody>();
  Steps(1);
  EXPECT_EQ(copyRb->mass, 3.0f);
  EXPECT_FALSE(copyRb->useGravity);
  EXPECT_EQ(copyRb->velocity(), Vector3::zero());
  // Two bodies show that the copy got an entry of its own instead of sharing the original's.
  EXPECT_EQ(world().bodyCount(), 2u);
  EXPECT_EQ(copy->GetComponent<SphereCollider>()->attachedRigidbody(), copyRb);
}

}  // namespace
