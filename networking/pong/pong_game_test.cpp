// Two phones playing Pong over the in-process hub: placement, relocation, start, the ball on the
// other phone, hits and their lockout, goals and non-goal triggers, and what the host accepts.
#include <gtest/gtest.h>

#include "engine/physics/box_collider.h"
#include "networking/pong/ball_behaviour.h"
#include "networking/pong/game_controller.h"
#include "networking/pong/pong_scene.h"
#include "networking/pong/pong_test_support.h"

using namespace Korvel::TORVExamples::Pong;
using Korvel::TORVExamples::Pong::testing::PongPair;
using engine::GameObject;
using Korvel::TORVExamples::Pong::testing::ExpectNear;
using engine::Vector3;

namespace {

class PongGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host looks down at the floor in front of it, so a floor plane is found.
    pair.host.Pose({0.4f, 1.3f, -2.4f}, 0, 60);
    pair.JoinAndSync();
  }
  GameController& host() { return pair.host.Find<GameController>(); }
  GameController& client() { return pair.client.Find<GameController>(); }
  // Places the field by a tap on the floor; the field's position.
  Vector3 Place() {
    engine::Vector2 touch;
    EXPECT_TRUE(pair.FindPlaneTouch({540, 700}, touch));
    pair.host.QueueTap(touch);
    pair.Frames(3);
    EXPECT_NE(host().playingField(), nullptr);
    return host().playingField() ? host().playingField()->transform().position() : Vector3{};
  }
  void Start() {
    host().StartGame();
    pair.Frames(3);
  }
  // Stops the host's ball where it is: zero speed, so hits and bounces keep it there.
  void FreezeBall() {
    host().ballBehaviour()->_initialVelocity = 0;
    host().ballBehaviour()->_velocity = {};
  }

  PongPair pair{BuildPongScene};
};

}  // namespace

TEST_F(PongGame, SyncShowsTheStartButtonToTheHostOnly) {
  EXPECT_TRUE(host().isSynced());
  EXPECT_TRUE(client().isSynced());
  EXPECT_TRUE(host().isHost());
  EXPECT_FALSE(client().isHost());
  EXPECT_TRUE(host().startGameButton->activeSelf());
  EXPECT_FALSE(client().startGameButton->activeSelf());
  // The own state is written to the score text and the log.
  EXPECT_EQ(client().scoreText->text, "Stable");
  EXPECT_GE(pair.client.Count("We reached state Stable"), 1u);
}

TEST_F(PongGame, PlacementRelocationAndMirroredPaddles) {
  // A tap just above the start button (outside it, within 80 pixels of its centre) places nothing.
  const engine::Rect r = host().startGameButton->GetComponent<engine::UIElement>()->screenRect();
  pair.host.QueueTap({r.x + r.width * 0.5f, 1920 - (r.y + r.height * 0.5f) + 75});
  pair.Frames(3);
  EXPECT_EQ(host().playingField(), nullptr);

  const Vector3 p = Place();
  pair.Frames(3);
  EXPECT_EQ(pair.host.Count("Instantiating the playing field!"), 1u);
  EXPECT_EQ(pair.client.Count("Creating game objects"), 1u);
  ASSERT_NE(client().playingField(), nullptr);
  ExpectNear(client().playingField()->transform().position(), p);
  // Host's paddle 2 m before the centre along -z, the other's 2 m along +z, on both phones
  // (x follows each phone, so only z is compared).
  EXPECT_NEAR(host().player()->transform().position().z, p.z - 2, 1e-4f);
  EXPECT_NEAR(host().opponent()->transform().position().z, p.z + 2, 1e-4f);
  EXPECT_NEAR(client().player()->transform().position().z, p.z + 2, 1e-4f);
  EXPECT_NEAR(client().opponent()->transform().position().z, p.z - 2, 1e-4f);
  EXPECT_EQ(host().scoreText->text, "Score: 0 - 0");

  // A second tap moves everything and sends the spawn message again.
  pair.host.Pose({0.2f, 1.3f, -2.2f}, 0, 60);
  pair.Frames(2);
  const Vector3 q = Place();
  pair.Frames(3);
  EXPECT_GT(Vector3::Distance(p, q), 0.05f);
  EXPECT_EQ(pair.host.Count("Relocating the playing field!"), 1u);
  EXPECT_EQ(pair.client.Count("Creating game objects"), 2u);
  EXPECT_EQ(pair.client.Count("Relocating the playing field!"), 1u);
  ExpectNear(client().playingField()->transform().position(), q);
  ExpectNear(client().ball()->transform().position(), q);
  EXPECT_NEAR(client().player()->transform().position().z, q.z + 2, 1e-4f);
}

TEST_F(PongGame, TheOtherBallMovesOnlyOncePositionsArrive) {
  Place();
  pair.Frames(3);
  EXPECT_FALSE(client().isGameStarted());
  host().StartGame();
  EXPECT_FALSE(host().startGameButton->activeSelf());
  EXPECT_FALSE(client().isGameStarted());  // nothing has arrived yet
  pair.Frames(1);
  pair.Frames(30);
  EXPECT_TRUE(client().isGameStarted());
  // The host's ball moves along (1, 0, 1) m/s; the other ball is at most a frame behind.
  const Vector3 hostBall = host().ball()->transform().position();
  const Vector3 start = host().ballBehaviour()->_initialPosition;
  EXPECT_NEAR(hostBall.x - start.x, hostBall.z - start.z, 1e-4f);
  EXPECT_GT(hostBall.z - start.z, 0.4f);
  EXPECT_LT(Vector3::Distance(client().ball()->transform().position(), hostBall), 1.5f / 60);
}

TEST_F(PongGame, HitsCountWithinHalfAMetreWithAFifteenFrameLockout) {
  Place();
  Start();
  FreezeBall();
  GameObject* paddle = host().player();
  struct Case {
    float distance;
    bool hits;
  };
  for (const Case c : {Case{0.51f, false}, Case{0.4999f, true}}) {
    const size_t before = pair.host.Count("We hit the ball!");
    host().ball()->transform().position(paddle->transform().position() + Vector3{0, 0, c.distance});
    pair.Frames(1);
    EXPECT_EQ(pair.host.Count("We hit the ball!") - before, c.hits ? 1u : 0u) << c.distance;
  }
  // The ball stays in reach: no second hit in the 14 frames after, one on the 15th.
  pair.Frames(14);
  EXPECT_EQ(pair.host.Count("We hit the ball!"), 1u);
  pair.Frames(1);
  EXPECT_EQ(pair.host.Count("We hit the ball!"), 2u);
}

TEST_F(PongGame, TheOtherPlayersHitTurnsTheHostsBall) {
  Place();
  Start();
  pair.Frames(2);
  FreezeBall();
  host().ballBehaviour()->_initialVelocity = 2;
  // Put the host's ball right in front of the other player's paddle (its position reaches the
  // other phone by the next ball-position message).
  const Vector3 paddle = client().player()->transform().position();
  host().ball()->transform().position(paddle + Vector3{0, 0, -0.3f});
  pair.Frames(4);
  EXPECT_GE(pair.client.Count("We hit the ball!"), 1u);
  // Direction from paddle to ball is -z: the host's ball now moves that way at the old speed.
  EXPECT_NEAR(host().ballBehaviour()->_velocity.z, -2.0f, 1e-3f);
  EXPECT_NEAR(host().ballBehaviour()->_initialVelocity, 2.2f, 1e-4f);
}

TEST_F(PongGame, GoalsScoreOnBothPhonesAndOtherTriggersOnlyReset) {
  const Vector3 p = Place();
  Start();
  pair.Frames(2);
  BallBehaviour* ball = host().ballBehaviour();
  const Vector3 start = ball->_initialPosition;
  auto enter = [&](Vector3 at) {
    ball->_initialVelocity = 3.0f;
    host().ball()->transform().position(at);
    pair.Frames(4);
  };
  enter(p + Vector3{0, 0, -2.45f});  // the red goal: a point for blue
  EXPECT_EQ(host().BlueScore, 1);
  EXPECT_EQ(host().scoreText->text, "Score: 0 - 1");
  EXPECT_EQ(client().scoreText->text, "Score: 0 - 1");
  EXPECT_EQ(pair.client.Count("Point scored for team blue"), 1u);
  // Reset: back at the start point, then moving along +z at 1 m/s.
  EXPECT_NEAR(ball->_initialVelocity, 1.0f, 1e-6f);
  EXPECT_NEAR(ball->_velocity.x, 0.0f, 1e-6f);
  EXPECT_NEAR(ball->_velocity.z, 1.0f, 1e-6f);
  EXPECT_LT(Vector3::Distance(host().ball()->transform().position(), start), 4.0f / 60);

  enter(p + Vector3{0, 0, 2.45f});  // the blue goal: a point for red
  EXPECT_EQ(host().scoreText->text, "Score: 1 - 1");
  EXPECT_EQ(client().scoreText->text, "Score: 1 - 1");
  EXPECT_EQ(client().RedScore, 1);

  // Any other trigger resets the ball and scores nothing.
  GameObject* other = pair.host.app->CreateObject("Puddle");
  other->transform().position(p + Vector3{1.5f, 0, 0});
  other->AddComponent<engine::BoxCollider>()->isTrigger = true;
  pair.Frames(2);
  enter(p + Vector3{1.5f, 0, 0});
  EXPECT_NEAR(ball->_initialVelocity, 1.0f, 1e-6f);
  EXPECT_EQ(host().scoreText->text, "Score: 1 - 1");
  EXPECT_EQ(client().scoreText->text, "Score: 1 - 1");
}

TEST_F(PongGame, BounceSetsTheFullSpeedAgainstTheWall) {
  Place();
  Start();
  BallBehaviour* ball = host().ballBehaviour();
  ball->_initialVelocity = 1.5f;
  ball->_velocity = {0.1f, 0, 0};
  host().ball()->transform().position(ball->_initialPosition + Vector3{2.499f, 0, 0});
  pair.Frames(3);
  EXPECT_NEAR(ball->_velocity.x, -1.5f, 1e-6f);
}

// The whole road without shortcuts: both phones localize on the shoe, the host places the field
// on the floor, and the other phone's field stands on the same spot of the room.
TEST(PongInTheRoom, TheFieldStandsOnTheSameSpotForBothPhones) {
  PongPair pair{BuildPongScene};
  ASSERT_TRUE(pair.JoinAndLocalize());
  pair.Frames(5);
  auto& host = pair.host.Find<GameController>();
  auto& client = pair.client.Find<GameController>();
  ASSERT_TRUE(host.isSynced());
  engine::Vector2 touch;
  ASSERT_TRUE(pair.FindPlaneTouch({540, 700}, touch));
  pair.host.QueueTap(touch);
  pair.Frames(6);
  ASSERT_NE(host.playingField(), nullptr);
  ASSERT_NE(client.playingField(), nullptr);
  const Vector3 inRoomByHost =
      arplatform::test::ToEnvironment(*pair.host.arSession(), host.playingField()->transform().position());
  const Vector3 inRoomByClient =
      arplatform::test::ToEnvironment(*pair.client.arSession(), client.playingField()->transform().position());
  EXPECT_LT(Vector3::Distance(inRoomByHost, inRoomByClient), 0.02f);
  EXPECT_NEAR(inRoomByHost.y, 0.0f, 0.03f);  // on the floor
}
