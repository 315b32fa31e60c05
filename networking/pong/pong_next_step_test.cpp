// What the Pong players are told and shown beyond the game's own texts: the side panel's next
// step from joining to meeting the ball (placing the court where it fits the room), the team
// labels and hit and goal banners on both phones, and the other phone being told when the host
// leaves, after which it can play again.
#include <gtest/gtest.h>

#include "networking/pong/ball_behaviour.h"
#include "networking/pong/game_controller.h"
#include "networking/pong/pong_scene.h"
#include "networking/pong/pong_scoreboard.h"
#include "networking/pong/pong_test_support.h"
#include "shell/scene_guidance.h"

using namespace Korvel::TORVExamples::Pong;
using engine::Vector3;
using Korvel::TORVExamples::Pong::testing::PongPair;
using Korvel::TORVExamples::Pong::testing::PongPhone;
using shell::StepTone;

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

shell::NextStep Step(PongPhone& phone) { return phone.app->Service<shell::SceneGuidance>().Read(); }

std::string Shown(PongPhone& phone, const std::string& object) {
  // Only what is on screen: an object that is hidden shows nothing.
  engine::GameObject* o = phone.app->Find(object);
  const auto* text = o != nullptr ? o->GetComponentInChildren<engine::Text>() : nullptr;
  return text != nullptr ? text->text : "";
}

// The host's start pose in the window: the south end of the room, facing along it, the middle
// of the screen on the room's centre.
constexpr float kStartPitch = 32.47f;

class PongGuidance : public ::testing::Test {
 protected:
  // Both localize for real (so both phones' spaces are the shared one), the host having joined
  // facing along the room.
  void SetUp() override {
    pair.host.Pose({0, 1.4f, -2.2f}, 0, kStartPitch);
    ASSERT_TRUE(pair.JoinAndLocalize());
    pair.Frames(5);
  }
  GameController& host() { return pair.host.Find<GameController>(); }
  GameController& client() { return pair.client.Find<GameController>(); }
  // Puts a phone's camera there; frames until tracking has settled after the jump.
  void Stand(PongPhone& phone, Vector3 position, float yaw, float pitch) {
    phone.Pose(position, yaw, pitch);
    pair.Frames(45);
  }
  // The host stands at `position` facing along the room and taps the middle of its screen once
  // the floor there is a detected plane.
  void PlaceFrom(Vector3 position) {
    Stand(pair.host, position, 0, kStartPitch);
    for (int i = 0; i < 60 * 6; ++i) {
      const arplatform::ARFrame* frame = pair.host.arSession()->currentFrame();
      if (frame != nullptr &&
          !frame->HitTest(1080, 1920, {540, 960}, arplatform::ARHitTestResultType::ExistingPlaneUsingExtent).empty())
        break;
      pair.Frames(1);
    }
    pair.host.QueueTap({540, 960});
    pair.Frames(3);
  }

  PongPair pair{BuildPongScene};
};

}  // namespace

TEST_F(PongGuidance, TheHostPlacesTheCourtWhereItFitsThenEachPlayerIsToldWhereToStep) {
  shell::NextStep h = Step(pair.host), c = Step(pair.client);
  EXPECT_EQ(h.tone, StepTone::Act);
  EXPECT_TRUE(Contains(h.text, "press Home to face the other player, then tap the floor at the middle")) << h.text;
  EXPECT_EQ(c.text, "Stable: wait for the host to place the court");
  EXPECT_EQ(c.tone, StepTone::Wait);

  // Off to the side the court runs into the east wall; the host is told by how much and which
  // way to tap instead.
  PlaceFrom({1.5f, 1.4f, -2.2f});
  ASSERT_NE(host().playingField(), nullptr);
  h = Step(pair.host);
  EXPECT_EQ(h.tone, StepTone::Problem);
  EXPECT_TRUE(Contains(h.text, "The court runs 1.5 m into the wall on your right: tap the floor 1.5 m further left"))
      << h.text;
  // From the middle of the room it fits.
  PlaceFrom({0, 1.4f, -2.2f});
  h = Step(pair.host);
  EXPECT_EQ(h.text, "Press Start (a tap on the floor elsewhere moves the court first)");
  EXPECT_TRUE(Contains(h.notes.at(0), "Red 0 – Blue 0 · you play Red")) << h.notes.at(0);

  // The other player stands on the host's half: it is sent to its own end.
  EXPECT_TRUE(Contains(Step(pair.client).text, "Walk to the blue end of the court")) << Step(pair.client).text;
  Stand(pair.client, {0.9f, 1.4f, 2.2f}, 180, 25);
  EXPECT_EQ(Step(pair.client).text, "Wait for the host to press Start");

  // The ball starts towards +x and +z, the other player's end: it is told to step to where the
  // ball will cross its end, 2 m to the +x side of the middle (facing the host, its left).
  host().StartGame();
  pair.Frames(20);
  h = Step(pair.host);
  c = Step(pair.client);
  EXPECT_TRUE(Contains(h.text, "The ball is heading for the other player")) << h.text;
  EXPECT_TRUE(Contains(c.text, "The ball is coming: step left 1.1 m")) << c.text;
  EXPECT_TRUE(Contains(c.text, "press A)")) << c.text;
  EXPECT_EQ(c.tone, StepTone::Act);
}

TEST_F(PongGuidance, GoalsAndHitsShowOnBothPhonesBesideTheScoreText) {
  Stand(pair.client, {0.9f, 1.4f, 2.2f}, 180, 25);
  PlaceFrom({0, 1.4f, -2.2f});
  host().StartGame();
  pair.Frames(3);
  EXPECT_EQ(Shown(pair.host, "RedTeam"), "Red 0");
  EXPECT_EQ(Shown(pair.host, "TeamCaption"), "You: Red");
  EXPECT_EQ(Shown(pair.client, "TeamCaption"), "You: Blue");

  // Into the blue goal: a point for red, with a banner and the labels on both phones.
  const Vector3 centre = host().playingField()->transform().position();
  host().ball()->transform().position(centre + Vector3{0, 0, 2.45f});
  pair.Frames(4);
  for (PongPhone* phone : {&pair.host, &pair.client}) {
    EXPECT_EQ(Shown(*phone, "RedTeam"), "Red 1");
    EXPECT_EQ(Shown(*phone, "BlueTeam"), "Blue 0");
    EXPECT_EQ(Shown(*phone, "HitGoalBanner"), "Goal! Point for Red");
  }
  // The panel says so too; the ball now runs at the other player, whose line is where to step.
  EXPECT_EQ(Step(pair.host).text, "Goal! A point for Red; the ball starts again from the centre");
  EXPECT_EQ(Step(pair.host).tone, StepTone::Done);
  EXPECT_TRUE(Contains(Step(pair.client).text, "The ball is coming")) << Step(pair.client).text;
  EXPECT_EQ(Step(pair.client).notes.at(0), "Goal! A point for Red; the ball starts again from the centre");
  EXPECT_EQ(host().scoreText->text, "Score: 1 - 0");  // the game's own text, unchanged
  // A state report still takes the score text over; the labels keep the score.
  pair.client.Find<SharedSessionJoiner>().session()->ForcePeerState(arplatform::PeerState::Limited);
  pair.Frames(2);
  EXPECT_EQ(client().scoreText->text, "Limited");
  EXPECT_EQ(Shown(pair.client, "RedTeam"), "Red 1");
  pair.client.Find<SharedSessionJoiner>().session()->ForcePeerState(arplatform::PeerState::Stable);

  // The banner goes once the goal is old.
  pair.Frames(static_cast<int>(PongScoreboard::kGoalSeconds * 60) + 2);
  EXPECT_EQ(Shown(pair.host, "HitGoalBanner"), "");

  // The ball running into the host's paddle: the host hits it, the other phone sees it turn.
  BallBehaviour* ball = host().ballBehaviour();
  const Vector3 paddle = host().player()->transform().position();
  ball->_initialVelocity = 1;
  ball->_velocity = {0, 0, -1};
  host().ball()->transform().position(paddle + Vector3{0, 0, 0.6f});
  pair.Frames(12);
  EXPECT_EQ(Shown(pair.host, "HitGoalBanner"), "You hit the ball!");
  EXPECT_EQ(Shown(pair.client, "HitGoalBanner"), "Red hits the ball!");
  EXPECT_EQ(pair.host.app->FindObjectOfType<PongScoreboard>()->hitCount(), 1);
  EXPECT_EQ(pair.client.app->FindObjectOfType<PongScoreboard>()->hitCount(), 1);
}

TEST(PongLeaving, TheOtherPhoneIsToldWhenTheHostLeavesAndCanPlayAgain) {
  PongPair pair{BuildPongScene};
  pair.JoinAndSync();
  auto& joiner = pair.client.Find<SharedSessionJoiner>();
  EXPECT_FALSE(joiner.hostLeft());
  EXPECT_FALSE(joiner.playAgainButton->activeSelf());

  pair.host.app->LoadScene(0);  // the host goes back to the list
  pair.Frames(4);
  EXPECT_TRUE(joiner.hostLeft());
  EXPECT_TRUE(joiner.playAgainButton->activeSelf());
  EXPECT_TRUE(Contains(joiner.statusText->text, "The host left the game")) << joiner.statusText->text;
  EXPECT_EQ(Step(pair.client).tone, StepTone::Problem);
  EXPECT_TRUE(Contains(Step(pair.client).text, "press Play again, then Join")) << Step(pair.client).text;
  EXPECT_EQ(pair.client.Count("The host left the game"), 1u);

  // Play again starts the scene afresh; Join then makes a new game, which this phone hosts.
  joiner.PlayAgain();
  pair.Frames(3);
  auto& fresh = pair.client.Find<SharedSessionJoiner>();
  EXPECT_FALSE(fresh.hostLeft());
  EXPECT_TRUE(fresh.joinButton->interactable);
  fresh.Join();
  pair.Frames(4);
  ASSERT_TRUE(fresh.session());
  EXPECT_TRUE(fresh.session()->networking()->IsHost());
  EXPECT_TRUE(Contains(Step(pair.client).text, "This phone hosts") || Contains(Step(pair.client).text, "tracking"))
      << Step(pair.client).text;
}

TEST(PongLeaving, TheHostIsToldWhenTheOtherPlayerLeaves) {
  PongPair pair{BuildPongScene};
  pair.JoinAndSync();
  pair.client.app->LoadScene(0);
  pair.Frames(4);
  auto& joiner = pair.host.Find<SharedSessionJoiner>();
  EXPECT_TRUE(joiner.otherPlayerLeft());
  EXPECT_TRUE(Contains(joiner.statusText->text, "The other player left the game")) << joiner.statusText->text;
  EXPECT_TRUE(joiner.playAgainButton->activeSelf());
}
