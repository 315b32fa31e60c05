// Two (and three) phones playing the replicated Pong game over the in-process hub.
#include <gtest/gtest.h>

#include "arplatform/net/replication_codec.h"
#include "networking/pong/pong_scene.h"
#include "networking/pong/pong_scoreboard.h"
#include "networking/pong/pong_test_support.h"
#include "networking/ponghlapi/ball_behaviour.h"
#include "networking/ponghlapi/game_controller.h"
#include "networking/ponghlapi/pong_hlapi_scene.h"
#include "shell/scene_guidance.h"

using namespace Korvel::TORVExamples::PongHLAPI;
using Korvel::TORVExamples::Pong::testing::PongPair;
using Korvel::TORVExamples::Pong::testing::PongPhone;
using engine::GameObject;
using Korvel::TORVExamples::Pong::testing::ExpectNear;
using engine::Vector3;

namespace {

GameObject* FindCopy(PongPhone& phone, const std::string& name) {
  for (auto* o : phone.app->FindObjectsOfType<arplatform::net::NetworkedObject>())
    if (o->gameObject().name.rfind(name, 0) == 0) return &o->gameObject();
  return nullptr;
}

class PongHLAPI : public ::testing::Test {
 protected:
  void SetUp() override {
    pair.JoinAndSync();
    pair.Frames(10);
  }
  GameController& host() { return pair.host.Find<GameController>(); }
  GameController& client() { return pair.client.Find<GameController>(); }
  Vector3 Centre() { return host().playingField()->transform().position(); }

  PongPair pair{BuildPongHLAPIScene};
};

}  // namespace

TEST_F(PongHLAPI, OnePaddleEachAndTheFieldFollowRelocation) {
  ASSERT_NE(host().playingField(), nullptr);
  ASSERT_NE(client().player(), nullptr);
  const Vector3 p = Centre();
  EXPECT_NEAR(host().player()->transform().position().z, p.z - 1, 1e-4f);
  EXPECT_NEAR(client().player()->transform().position().z, p.z + 1, 1e-3f);
  // Each phone has the field, the ball and both paddles, once.
  for (auto* phone : {&pair.host, &pair.client}) EXPECT_EQ(phone->app->FindObjectsOfType<arplatform::net::NetworkedObject>().size(), 4u);
  ASSERT_NE(FindCopy(pair.client, "PlayingField"), nullptr);
  ExpectNear(FindCopy(pair.client, "PlayingField")->transform().position(), p);
  EXPECT_EQ(pair.host.Count("Instantiating the playing field!"), 1u);
  EXPECT_EQ(pair.client.Count("Instantiating the playing field!"), 1u);

  // A later stable report spawns nothing more and does not move the field back.
  const Vector3 q = p + Vector3{0.4f, 0, 0.3f};
  host().InstantiateObjects(q);
  pair.Frames(6);
  for (auto* phone : {&pair.host, &pair.client}) phone->Find<Korvel::TORVExamples::Pong::SharedSessionJoiner>().session()->ForcePeerState(arplatform::PeerState::Stable);
  pair.Frames(6);
  EXPECT_EQ(pair.host.app->FindObjectsOfType<arplatform::net::NetworkedObject>().size(), 4u);
  EXPECT_EQ(pair.host.Count("Relocating the playing field!"), 1u);
  ExpectNear(FindCopy(pair.client, "PlayingField")->transform().position(), q);
  ExpectNear(host().playingField()->transform().position(), q);
  // The other player's paddle follows through "fieldReplicator".
  EXPECT_NEAR(client().player()->transform().position().z, q.z + 1, 1e-4f);
  EXPECT_EQ(client().fieldPosition()->Value(), q);
}

TEST_F(PongHLAPI, TheObserverLearnsOfTheStartAndFindsTheBallThen) {
  EXPECT_FALSE(client().gameStart());
  EXPECT_EQ(client().ball(), nullptr);
  host().StartGame();
  EXPECT_TRUE(host().gameStart());  // through its own change notification
  pair.Frames(4);
  EXPECT_TRUE(client().gameStart());
  ASSERT_NE(client().ball(), nullptr);
  EXPECT_EQ(client().ball(), FindCopy(pair.client, "Ball"));
  // The ball moves on the host at 0.6 m/s along x and z and its copy follows.
  pair.Frames(30);
  const Vector3 hostBall = host().ball()->transform().position();
  EXPECT_NEAR(hostBall.z - Centre().z, 0.6f * 34 / 60, 0.05f);
  EXPECT_LT(Vector3::Distance(client().ball()->transform().position(), hostBall), 0.05f);
}

TEST_F(PongHLAPI, HitsCountAtAQuarterMetreOnBothSides) {
  host().StartGame();
  pair.Frames(4);
  BallBehaviour* ball = host().ballBehaviour();
  ASSERT_NE(ball, nullptr);
  struct Case {
    float distance;
    bool hits;
  };
  for (const Case c : {Case{0.3f, false}, Case{0.25f, true}}) {
    ball->_initialVelocity = 0.001f;
    ball->_velocity = {};
    host().ball()->transform().position(host().player()->transform().position() + Vector3{0, 0, c.distance - 1e-4f});
    pair.Frames(1);
    EXPECT_EQ(host().recentlyHit(), c.hits) << c.distance;
    EXPECT_NEAR(ball->_initialVelocity, c.hits ? 0.0011f : 0.001f, 1e-7f) << c.distance;
  }
  pair.Frames(20);
  // The other player's hit travels on the hit stream to the authority.
  ball->_initialVelocity = 2;
  ball->_velocity = {};
  host().ball()->transform().position(client().player()->transform().position() + Vector3{0, 0, -0.2f});
  pair.Frames(6);
  EXPECT_GE(pair.host.Count("Ball was hit"), 1u);
  EXPECT_NEAR(ball->_velocity.z, -2.0f, 1e-3f);
  EXPECT_NEAR(ball->_initialVelocity, 2.2f, 1e-4f);
}

TEST_F(PongHLAPI, GoalsResetTheBallAndEveryScoreFollows) {
  host().StartGame();
  pair.Frames(4);
  BallBehaviour* ball = host().ballBehaviour();
  const Vector3 start = ball->_initialPosition;
  ball->_initialVelocity = 2;
  host().ball()->transform().position(Centre() + Vector3{0, 0, -1.2f});  // the red goal
  pair.Frames(4);
  EXPECT_EQ(pair.host.Count("Point scored for team blue. Setting score via HLAPI."), 1u);
  EXPECT_EQ(pair.client.Count("Point scored for team blue"), 0u);
  EXPECT_NEAR(ball->_initialVelocity, 0.6f, 1e-6f);
  EXPECT_NEAR(ball->_velocity.z, 0.6f, 1e-6f);
  EXPECT_NEAR(ball->_velocity.x, 0.0f, 1e-6f);
  EXPECT_LT(Vector3::Distance(host().ball()->transform().position(), start), 0.05f);
  EXPECT_EQ(host().score->text, "Score: 0 - 1");
  EXPECT_EQ(client().score->text, "Score: 0 - 1");

  // A late joiner sees the current field and score.
  PongPhone late(pair.hub, {1.0f, 1.3f, -2.6f}, 0xCAFEu, BuildPongHLAPIScene);
  late.Find<Korvel::TORVExamples::Pong::SharedSessionJoiner>().Join();
  for (int i = 0; i < 10; ++i) {
    pair.Frames(1);
    late.app->Frame(arplatform::test::kFrame);
  }
  auto& lateController = late.Find<GameController>();
  ASSERT_NE(lateController.scoreField(), nullptr);
  EXPECT_EQ(lateController.scoreField()->Value(), "Score: 0 - 1");
  GameObject* field = FindCopy(late, "PlayingField");
  ASSERT_NE(field, nullptr);
  ExpectNear(field->transform().position(), Centre());
}

// The scoreboard and the panel on the replicated game: the court first stands at the host phone,
// which is told to move it onto the floor; the other player, who keeps no counters, reads the
// score from the replicated text and sees the goal.
TEST_F(PongHLAPI, TheHostIsToldToMoveTheCourtAndTheOtherPlayerSeesTheScore) {
  const shell::NextStep step = pair.host.app->Service<shell::SceneGuidance>().Read();
  EXPECT_EQ(step.text.rfind("The court starts at your phone", 0), 0u) << step.text;
  host().StartGame();
  pair.Frames(4);
  host().ball()->transform().position(Centre() + Vector3{0, 0, -1.2f});  // the red goal: a point for blue
  pair.Frames(6);
  for (auto* phone : {&pair.host, &pair.client}) {
    EXPECT_EQ(phone->app->Find("BlueTeam")->GetComponentInChildren<engine::Text>()->text, "Blue 1");
    EXPECT_EQ(phone->app->FindObjectOfType<Korvel::TORVExamples::Pong::PongScoreboard>()->goalCount(), 1);
  }
  EXPECT_EQ(pair.client.app->Find("HitGoalBanner Text")->GetComponent<engine::Text>()->text, "Goal! Point for Blue");
}

TEST_F(PongHLAPI, AnObserverCannotMoveTheField) {
  const Vector3 p = Centre();
  EXPECT_FALSE(client().fieldPosition()->SetValue(Vector3{5, 0, 5}));
  // A forged value, as a modified client would send it.
  arplatform::net::ReplicationRecord forged;
  forged.kind = arplatform::net::RecordKind::Value;
  forged.group.number = kGroupId;
  forged.item = arplatform::net::ItemIdOf("fieldReplicator");
  forged.number = 1000;
  std::vector<uint8_t> v{0x40, 0xa0, 0, 0, 0, 0, 0, 0, 0x40, 0xa0, 0, 0};
  forged.bytes = v;
  auto networking = pair.client.Find<Korvel::TORVExamples::Pong::SharedSessionJoiner>().session()->networking();
  networking->SendPlatformData(kReplicationTag,
                               arplatform::net::EncodeReplicationMessage(std::span(&forged, 1), networking->Self()), {},
                               arplatform::net::Channel::ReliableOrdered);
  pair.Frames(3);
  EXPECT_FALSE(host().fieldPosition()->Value().has_value());
  EXPECT_EQ(pair.host.Count("Replication: dropped a value of \"fieldReplicator\""), 1u);
  ExpectNear(host().playingField()->transform().position(), p);
}

// The join button of both games waits for the shared-AR features: enabled when the download
// finishes, at once when everything is in the cache already, never when a feature fails.
TEST(PongJoinButton, WaitsForPreloading) {
  struct Case {
    const char* name;
    std::function<void(engine::Scene&)> build;
  };
  const Case scenes[] = {{"Pong", Korvel::TORVExamples::Pong::BuildPongScene},
                         {"PongHLAPI", BuildPongHLAPIScene}};
  for (const auto& scene : scenes) {
    auto hub = arplatform::net::NetworkHub::Create();
    {
      // Slow downloads: disabled while they run, enabled once finished.
      PongPhone phone(hub, {0.4f, 1.3f, -2.4f}, 1, scene.build, 200.0 * 1024);
      engine::Button* join = phone.app->FindObjectOfType<Korvel::TORVExamples::Pong::SharedSessionJoiner>()->joinButton.get();
      EXPECT_FALSE(join->interactable) << scene.name;
      for (int i = 0; i < 60 * 30 && !join->interactable; ++i) phone.Frames(1);
      EXPECT_TRUE(join->interactable) << scene.name;
      // The same cache a second time: everything is there from the first frame.
      PongPhone again(hub, {0.4f, 1.3f, -2.4f}, 1, scene.build);
      EXPECT_TRUE(again.app->FindObjectOfType<Korvel::TORVExamples::Pong::SharedSessionJoiner>()->joinButton->interactable) << scene.name;
    }
    // A feature store without the files: the error line, and the button stays disabled.
    PongPhone failing(hub, {0.4f, 1.3f, -2.4f}, 2, scene.build, 1e9, "/nonexistent-feature-store");
    failing.Frames(10);
    EXPECT_FALSE(failing.app->FindObjectOfType<Korvel::TORVExamples::Pong::SharedSessionJoiner>()->joinButton->interactable) << scene.name;
    EXPECT_EQ(failing.Count("Failed to download resources needed to run AR Multiplayer"), 1u) << scene.name;
  }
}
