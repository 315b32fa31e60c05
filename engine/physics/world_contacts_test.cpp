/*
 * Drops, slides and overlaps objects in a small physics scene and checks which components hear
 * about the contact. Each Listener callback appends a record to a vector owned by the fixture,
 * reached through a file-wide pointer because components have no other link to the test. A test
 * builds its objects, runs steps, then counts records by listener name and kind, so objects in one
 * scene need distinct names. Several tests also pin down body positions, to prove that the contact
 * or the pass-through really took place.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/physics/collision.h"
#include "engine/physics/physics_test_support.h"

using namespace engine;
using namespace engine::physics_test;

namespace {

struct Heard {
  std::string listener;   // the object the listener sits on
  std::string kind;       // "collision" or "trigger"
  std::string other;      // the other collider's object
  std::string otherTag;
  int otherLayer = -1;
  Vector3 normal;         // first contact normal (collisions)
  Vector3 relativeVelocity;
};

std::vector<Heard>* g_heard = nullptr;

struct Listener : Behaviour<Listener> {
  bool throwFirst = false;
  void OnCollisionEnter(const Collision& c) override {
    Heard h;
    h.listener = gameObject().name;
    h.kind = "collision";
    h.other = c.gameObject->name;
    h.otherTag = c.gameObject->tag;
    h.otherLayer = c.gameObject->layer;
    // A collision without contact points leaves the normal at its default, which the checks on
    // normal.y would then catch.
    if (!c.contacts.empty()) h.normal = c.contacts[0].normal;
    h.relativeVelocity = c.relativeVelocity;
    if (g_heard) g_heard->push_back(h);
    // The record is stored before the throw, so a failing listener still counts as having heard.
    // Clearing the flag first limits the failure to one callback.
    if (throwFirst) {
      throwFirst = false;
      throw std::runtime_error("listener failed");
    }
  }
  void OnTriggerEnter(Collider& other) override {
    Heard h;
    h.listener = gameObject().name;
    h.kind = "trigger";
    h.other = other.gameObject().name;
    h.otherTag = other.gameObject().tag;
    if (g_heard) g_heard->push_back(h);
  }
};

class ContactTest : public PhysicsFixture {
 protected:
  ContactTest() { g_heard = &heard; }
  // Runs before `heard` and the base fixture are destroyed, so a callback during their teardown
  // finds null and records nothing.
  ~ContactTest() override { g_heard = nullptr; }
  int Count(const std::string& listener, const std::string& kind) const {
    int n = 0;
    // Each comparison adds 0 or 1.
    for (const auto& h : heard) n += h.listener == listener && h.kind == kind;
    return n;
  }
  std::vector<Heard> heard;
};

TEST_F(ContactTest, CollisionEnterFiresOncePerContactStartOnBothSides) {
  GameObject* ground = Ground();
  ground->AddComponent<Listener>();
  ground->layer = 3;
  GameObject* ball = Ball("ball", {0, 2, 0});
  ball->AddComponent<Listener>();
  Steps(150);  // falls, lands, settles and rests for two seconds
  // Exactly one record per side is required before going on, since the lines below index heard[0]
  // and heard[1]. Which side is told first is left open, so each record is picked by name.
  ASSERT_EQ(Count("ball", "collision"), 1);
  ASSERT_EQ(Count("Ground", "collision"), 1);
  const Heard& onBall = heard[0].listener == "ball" ? heard[0] : heard[1];
  EXPECT_EQ(onBall.other, "Ground");
  EXPECT_EQ(onBall.otherLayer, 3);
  EXPECT_GT(onBall.normal.y, 0.99f);             // from the ground towards the ball
  // The ball rests at y = 0.5, so it falls 1.5 m; under 9.81 m/s² that gives about 5.4 m/s at
  // impact.
  EXPECT_GT(onBall.relativeVelocity.y, 5.0f);    // the ground rushes up at the falling ball
  const Heard& onGround = heard[0].listener == "Ground" ? heard[0] : heard[1];
  EXPECT_EQ(onGround.other, "ball");
  // Each side gets the normal pointing towards itself, so the sign flips between the two records.
  EXPECT_LT(onGround.normal.y, -0.99f);

  // Writing the transform teleports the dynamic body at the next pose sync, which also wakes it if
  // it had gone to sleep.
  ball->transform().position({0, 2, 0});  // lift it: it lands again, a new contact
  Steps(100);
  EXPECT_EQ(Count("ball", "collision"), 2);
}

TEST_F(ContactTest, AColliderOnAChildNotifiesItsObjectAndTheBodysObject) {
  Ground();
  GameObject* car = Object("car", {0, 1, 0});
  car->AddComponent<Rigidbody>();
  car->AddComponent<Listener>();
  auto part = [&](const char* name, Vector3 local, Vector3 size) {
    GameObject* o = Object(name);
    o->transform().SetParent(&car->transform(), false);
    o->transform().localPosition(local);
    o->AddComponent<BoxCollider>()->size = size;
    o->AddComponent<Listener>();
    return o;
  };
  // Were contacts credited to the compound's first child rather than the one touched, the roof
  // would wrongly hear this landing.
  part("roof", {0, 1, 0}, {0.5f, 0.2f, 0.5f});  // first in the compound, never touches the ground
  GameObject* chassis = part("chassis", {0, 0, 0}, {1, 0.5f, 2});
  Steps(100);
  // The car has no collider of its own; it hears because it carries the Rigidbody its children
  // belong to.
  EXPECT_EQ(Count("car", "collision"), 1);
  EXPECT_EQ(Count("chassis", "collision"), 1);
  EXPECT_EQ(Count("roof", "collision"), 0);
  EXPECT_EQ(chassis->GetComponent<BoxCollider>()->attachedRigidbody(), car->GetComponent<Rigidbody>());
  // The chassis is 0.5 high and centred on the car's origin, so at rest that origin sits at 0.25.
  EXPECT_NEAR(car->transform().position().y, 0.25f, 0.02f);  // the chassis rests on the ground
}

TEST_F(ContactTest, TriggerEnterReportsTheOtherObjectAndTag) {
  GameObject* goal = StaticBox("goal", {0, 0, 5}, {4, 4, 1});
  goal->tag = "RedGoal";
  goal->GetComponent<BoxCollider>()->isTrigger = true;
  goal->AddComponent<Listener>();
  GameObject* ball = Object("ball", {0, 0, 0});
  ball->tag = "Ball";
  ball->AddComponent<SphereCollider>()->isTrigger = true;
  // A kinematic body is enough here: the broadphase filter accepts a trigger pair when either side
  // has a body, dynamic or not.
  ball->AddComponent<Rigidbody>()->isKinematic = true;
  ball->AddComponent<Listener>();
  // 60 moves of 0.2 carry the ball from z = 0 to 12, past the goal's span of 4.5 to 5.5.
  for (int i = 0; i < 60; ++i) {  // the ball is moved by script, through the goal and out
    ball->transform().Translate({0, 0, 0.2f});
    Steps(1);
  }
  ASSERT_EQ(Count("ball", "trigger"), 1);
  ASSERT_EQ(Count("goal", "trigger"), 1);
  for (const auto& h : heard) {
    EXPECT_EQ(h.otherTag, h.listener == "ball" ? "RedGoal" : "Ball") << h.listener;
  }
  EXPECT_EQ(Count("ball", "collision"), 0);  // triggers never collide
}

TEST_F(ContactTest, TriggersNeedARigidbodyOnOneSide) {
  GameObject* zone = StaticBox("zone", {0, 0, 0}, {2, 2, 2});
  zone->GetComponent<BoxCollider>()->isTrigger = true;
  zone->AddComponent<Listener>();
  // The wall overlaps the zone from the start, so silence here comes from the missing body and not
  // from a lack of overlap.
  StaticBox("wall", {0, 0, 0}, {1, 1, 1})->AddComponent<Listener>();
  Steps(5);
  EXPECT_TRUE(heard.empty());
}

TEST_F(ContactTest, IgnoredLayerPairsPassThroughEachOther) {
  GameObject* ground = Ground();
  ground->layer = 8;
  ground->AddComponent<Listener>();
  GameObject* ball = Ball("ball", {0, 2, 0});
  ball->layer = 9;
  Steps(80);
  // First shows that the two layers do collide, so the later fall can be put down to the ignore
  // call.
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.02f);
  EXPECT_EQ(Count("Ground", "collision"), 1);

  Physics::IgnoreLayerCollision(app, 8, 9);  // also parts a pair already in contact
  // A resting body may be asleep, and a sleeping one would stay in place even with its support
  // gone.
  ball->GetComponent<Rigidbody>()->WakeUp();
  // Keeps its own layer, to show that the ground is still solid for others.
  GameObject* other = Ball("other layer", {3, 2, 0});
  Steps(80);
  EXPECT_LT(ball->transform().position().y, -2.0f);
  EXPECT_NEAR(other->transform().position().y, 0.5f, 0.02f);

  Physics::IgnoreLayerCollision(app, 8, 9, false);
  GameObject* second = Ball("second", {-3, 2, 0});
  second->layer = 9;
  Steps(80);
  EXPECT_NEAR(second->transform().position().y, 0.5f, 0.02f);
  EXPECT_EQ(Count("Ground", "collision"), 3);  // ball, other layer, second
}

TEST_F(ContactTest, DestroyedObjectsLeaveTheWorldAndHearNothing) {
  Ground()->AddComponent<Listener>();
  GameObject* doomed = Ball("doomed", {0, 2, 0});
  doomed->AddComponent<Listener>();
  GameObject* survivor = Ball("survivor", {3, 2, 0});
  // The Ref lets the test see below that the component is gone, where a plain pointer would
  // dangle.
  Ref<Listener> muted(survivor->AddComponent<Listener>());
  Steps(1);
  EXPECT_EQ(world().bodyCount(), 2u);
  app.Destroy(doomed);
  app.Destroy(muted.get());
  Steps(1);
  EXPECT_EQ(world().bodyCount(), 1u);
  EXPECT_EQ(world().colliderCount(), 2u);  // ground and survivor
  // The ray ends at y = 1, above the ground but past the height where the doomed ball was falling.
  EXPECT_FALSE(Physics::Raycast(app, {0, 5, 0}, {0, -1, 0}, 4.0f));
  Steps(100);
  EXPECT_FALSE(muted);
  EXPECT_EQ(Count("doomed", "collision"), 0);
  EXPECT_EQ(Count("survivor", "collision"), 0);
  ASSERT_EQ(Count("Ground", "collision"), 1);
  EXPECT_EQ(heard[0].other, "survivor");
}

TEST_F(ContactTest, AThrowingListenerIsLoggedAndTheOthersStillHear) {
  GameObject* ground = Ground();
  ground->AddComponent<Listener>()->throwFirst = true;
  // Added after the throwing one on the same object, so it hears only if the exception is
  // contained per listener.
  ground->AddComponent<Listener>();
  Ball("ball", {0, 1, 0})->AddComponent<Listener>();
  Steps(60);
  EXPECT_EQ(Count("Ground", "collision"), 2);
  EXPECT_EQ(Count("ball", "collision"), 1);
  EXPECT_TRUE(LoggedContaining("listener failed (in OnCollisionEnter)"));
}

}  // namespace
