/*
 * Runs two or three phones, each with its own application, session and spawner, over one hub and
 * checks that a spawned object appears, moves and disappears on the others as it does on its
 * spawner. A phone joins in its constructor, gets a frame to connect, and only then does Connect
 * build the session and spawner. Changes travel between phones only while Frames runs. The second
 * test covers templates that the sender or the receiver does not know.
 */
#include "arplatform/net/replication_spawner.h"

#include <gtest/gtest.h>

#include "arplatform/net/network_hub.h"
#include "arplatform/net/test_support.h"
#include "engine/scene/game_object.h"

using namespace arplatform::net;
using engine::Vector3;

namespace {

// A networked component that replicates its object's position and records the order in which
// initializers ran.
class Mover : public engine::Behaviour<Mover>, public NetworkedBehaviour {
 public:
  int order = 0;
  std::string label;
  NetworkedInitializer SetupReplication(NetworkedObject& object) override {
    return {[this, &object] {
              // The label keeps the identifiers of two Movers on one object apart: "netTransformA"
              // and "netTransformB".
              _net = object.MakeTransformReplicator("netTransform" + label, TransformParts::Position,
                                                    Channel::UnreliableUnordered);
              ranOrder().push_back(label);
            },
            order};
  }
  // One list serves all phones in the process, so the test clears it before Spawn and reads it
  // before Frames lets the other phone's copy append to it.
  static std::vector<std::string>& ranOrder() {
    static std::vector<std::string> v;
    return v;
  }

 private:
  engine::Transient<std::unique_ptr<TransformReplicator>> _net;
};

struct Phone {
  explicit Phone(std::shared_ptr<NetworkHub> hub) : service(std::move(hub), &app.log()), networking(service.Create()) {
    app.AddSceneToBuild("S.scene", [this](engine::Scene& scene) {
      paddle = scene.CreateTemplate("Paddle");
      auto* late = paddle->AddComponent<Mover>();
      // The component added first gets the higher order, so running by order (A, B) and running by
      // component order (B, A) give different results.
      late->order = 5;
      late->label = "B";
      auto* early = paddle->AddComponent<Mover>();
      early->order = -1;
      early->label = "A";
    });
    app.LoadScene(0);
    app.Frame(0);
    networking->Join("ROOM");
  }
  void Connect() {
    replication = std::make_unique<ReplicationSession>(networking, 7, &app.log());
    spawner = std::make_unique<NetworkSpawner>(*replication, app);
    spawner->RegisterTemplate(*paddle);
  }
  std::vector<NetworkedObject*> Copies() const { return app.FindObjectsOfType<NetworkedObject>(); }

  // The application comes first because the service takes its log; the spawner comes last so that
  // it is destroyed before the session it refers to.
  engine::Application app;
  NetworkingService service;
  std::shared_ptr<NetworkingSession> networking;
  engine::GameObject* paddle = nullptr;
  std::unique_ptr<ReplicationSession> replication;
  std::unique_ptr<NetworkSpawner> spawner;
};

class Spawning : public ::testing::Test {
 protected:
  Phone& Add() {
    phones.push_back(std::make_unique<Phone>(hub));
    // Lets the join complete before Connect. The new phone has no replication session yet, so
    // Frames skips its flush.
    Frames(1);
    phones.back()->Connect();
    return *phones.back();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i)
      for (auto& p : phones) {
        if (p->replication) p->replication->Flush();
        p->service.Pump();
        p->app.Frame(1.0f / 60);
      }
  }
  std::shared_ptr<NetworkHub> hub = NetworkHub::Create();
  std::vector<std::unique_ptr<Phone>> phones;
};

}  // namespace

TEST_F(Spawning, CopiesAppearEverywhereFollowTheAuthorityAndLeaveWithIt) {
  Phone& a = Add();
  Phone& b = Add();
  Mover::ranOrder().clear();
  NetworkedObject* mine = a.spawner->Spawn(*a.paddle, {0, 0, -1}, {0, 0, 0, 1}, Role::Authority);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(Mover::ranOrder(), (std::vector<std::string>{"A", "B"}));  // by order, not component order
  EXPECT_EQ(mine->authority()->LocalRole(), Role::Authority);
  // The default behaviour goes by component order, so it is B although A ran first.
  EXPECT_EQ(dynamic_cast<Mover*>(mine->DefaultBehaviour())->label, "B");
  Frames(3);
  ASSERT_EQ(b.Copies().size(), 1u);
  NetworkedObject* copy = b.Copies().front();
  EXPECT_EQ(copy->transform().position(), (Vector3{0, 0, -1}));
  EXPECT_EQ(copy->authority()->AuthorityPeer(), a.networking->Self());

  mine->transform().position({0.5f, 0, -1});
  Frames(3);
  EXPECT_EQ(copy->transform().position(), (Vector3{0.5f, 0, -1}));
  // The observer's moves stay local: it may not send.
  copy->transform().position({9, 9, 9});
  Frames(3);
  EXPECT_EQ(mine->transform().position(), (Vector3{0.5f, 0, -1}));

  // A late joiner gets the object where it is now.
  Phone& c = Add();
  Frames(8);
  ASSERT_EQ(c.Copies().size(), 1u);
  EXPECT_EQ(c.Copies().front()->transform().position(), (Vector3{0.5f, 0, -1}));

  // Despawn by destroying the spawner's copy.
  a.app.Destroy(&mine->gameObject());
  // OnDestroy on the spawner's copy announces the despawn, which OnDespawn turns into a Destroy on
  // the other two phones.
  Frames(3);
  EXPECT_TRUE(b.Copies().empty());
  EXPECT_TRUE(c.Copies().empty());

  // A peer that leaves takes its objects along.
  b.spawner->Spawn(*b.paddle, {1, 0, 1}, {0, 0, 0, 1});
  Frames(3);
  ASSERT_EQ(c.Copies().size(), 1u);
  // The spawner's own copy is not destroyed here, so its OnDestroy announces nothing; the
  // remaining phone has to drop its copy because the peer is gone.
  b.networking->Leave();
  Frames(3);
  EXPECT_TRUE(c.Copies().empty());
}

TEST_F(Spawning, UnknownTemplatesAreRefusedOnBothSides) {
  Phone& a = Add();
  Phone& b = Add();
  arplatform::net::testing::LogCapture logA(a.app.log()), logB(b.app.log());
  engine::GameObject* stray = a.app.CreateObject("Stray");
  EXPECT_EQ(a.spawner->Spawn(*stray, {}, {0, 0, 0, 1}), nullptr);
  EXPECT_TRUE(logA.Contains("cannot spawn \"Stray\": the template is not registered"));
  // A spawn of a template the receiver does not have.
  ReplicationRecord spawn;
  // Built by hand because Spawn would refuse the unregistered name itself. The tag 7 below matches
  // the one Connect gives the sessions.
  spawn.kind = RecordKind::Spawn;
  spawn.group = GroupId{a.networking->Self(), 40};
  spawn.templateName = "Dragon";
  spawn.rotation = {0, 0, 0, 1};
  a.networking->SendPlatformData(7, EncodeReplicationMessage(std::span(&spawn, 1), a.networking->Self()), {},
                                 Channel::ReliableOrdered);
  Frames(2);
  EXPECT_TRUE(b.Copies().empty());
  EXPECT_TRUE(logB.Contains("dropped a spawn of \"Dragon\""));
}
