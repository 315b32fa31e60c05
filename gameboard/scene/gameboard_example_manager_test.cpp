#include <gtest/gtest.h>

#include <algorithm>

#include "arplatform/sim/simulated_device.h"
#include "engine/ui/ui_system.h"
#include "gameboard/scene/gameboard_example_manager.h"
#include "gameboard/scene/gameboard_scene.h"

using namespace engine;
using namespace Korvel::TORVExamples;

namespace {

struct GameboardFixture {
  Application app;
  GameboardExampleManager* manager = nullptr;
  explicit GameboardFixture(float frameSeconds = 1.0f / 60) : dt(frameSeconds) {
    app.Service<UISystem>();
    app.AddSceneToBuild("gameboard/Gameboard.scene", BuildGameboardScene);
    app.LoadScene(0);
    auto& device = app.Service<arplatform::sim::SimulatedDevice>();
    device.settings().awarenessLoadSeconds = 0.0f;
    device.world();  // loads the default room (which puts the camera at its start pose) first
    device.cameraRig().SetPose({{0, 1.4f, -2.6f}, 0, 60});
    app.Frame(dt);
    manager = app.FindObjectOfType<GameboardExampleManager>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.Frame(dt);
  }
  float dt;
};

}  // namespace

TEST(GameboardExampleManager, AScanNeedsMoreThanTheIntervalSinceTheLastOne) {
  // Frames of 0.25 s keep the engine time exact: 0, 0.25, 0.5, 0.75, ...
  GameboardFixture f(0.25f);
  f.manager->_scanInterval = 0.5f;
  double started = f.app.time().time();
  f.manager->StartAR();
  std::vector<double> scans;
  for (int i = 0; i < 8; ++i) {
    double before = f.manager->lastScan();
    f.Frames(1);
    if (f.manager->lastScan() != before) scans.push_back(f.manager->lastScan() - started);
  }
  ASSERT_GE(scans.size(), 2u);
  for (size_t i = 1; i < scans.size(); ++i) EXPECT_DOUBLE_EQ(scans[i] - scans[i - 1], 0.75);  // 0.5 exactly is not enough
}

TEST(GameboardExampleManager, ButtonsAndLabelsFollowPlacement) {
  GameboardFixture f;
  auto* replace = f.app.Find("ReplaceButton")->GetComponent<Button>();
  auto* call = f.app.Find("CallButton")->GetComponent<Button>();
  auto* label = f.app.Find("ReplaceButton")->GetComponentInChildren<Text>();
  EXPECT_EQ(label->text, "Place");
  EXPECT_FALSE(replace->interactable);
  f.Frames(30);
  EXPECT_FALSE(replace->interactable);  // not running: nothing scans
  EXPECT_EQ(f.manager->board().NumberOfPlanes(), 0);
  f.manager->StartAR();
  f.Frames(120);  // meshing reports blocks as they are seen; scans then find them
  EXPECT_GT(f.manager->board().NumberOfPlanes(), 0);
  EXPECT_TRUE(replace->interactable);
  f.app.RunAsCurrent([&] { f.manager->ReplaceButton_OnClick(); });
  EXPECT_EQ(label->text, "Done");
  EXPECT_FALSE(call->interactable);
  ASSERT_NE(f.manager->actor(), nullptr);
  f.Frames(5);
  EXPECT_TRUE(replace->interactable);  // the aim found a spot where 0.2 m fits
  f.app.RunAsCurrent([&] { f.manager->ReplaceButton_OnClick(); });
  EXPECT_EQ(label->text, "Replace");
  EXPECT_TRUE(call->interactable);
}

TEST(GameboardExampleManager, StopARRemovesTheActorAndALaterStartBeginsEmpty) {
  GameboardFixture f;
  f.manager->StartAR();
  f.Frames(60);
  f.app.RunAsCurrent([&] { f.manager->ReplaceButton_OnClick(); });
  f.Frames(5);
  f.app.RunAsCurrent([&] { f.manager->ReplaceButton_OnClick(); });
  auto& rig = f.app.Service<arplatform::sim::SimulatedDevice>().cameraRig();
  rig.SetPose({{-0.3f, 1.4f, -1.9f}, 0, 60});
  f.Frames(2);
  f.app.RunAsCurrent([&] { f.manager->CallButton_OnClick(); });
  f.Frames(3);
  EXPECT_TRUE(f.manager->isMoving());
  Ref<GameObject> actor(f.manager->actor());
  f.app.RunAsCurrent([&] { f.manager->StopAR(); });
  f.Frames(1);
  EXPECT_FALSE(actor);
  EXPECT_FALSE(f.manager->isMoving());
  EXPECT_FALSE(f.manager->isJumping());
  EXPECT_EQ(f.manager->board().NumberOfPlanes(), 0);
  EXPECT_EQ(f.app.Find("ReplaceButton")->GetComponentInChildren<Text>()->text, "Place");
  f.manager->StartAR();
  EXPECT_EQ(f.manager->board().NumberOfPlanes(), 0);
}

namespace {

// Scans the floor before the table and the table top, places the actor on the floor and stands
// the camera over the table.
void PrepareTableCall(GameboardFixture& f) {
  auto& rig = f.app.Service<arplatform::sim::SimulatedDevice>().cameraRig();
  f.manager->StartAR();
  // Scan the floor in front of the table, then the table top: a scan keeps the tiles connected
  // to the point one metre ahead of the camera (environment coordinates; the table's centre is
  // at z 0.8).
  rig.SetPose({{0, 1.4f, -1.0f}, 0, 50});
  f.Frames(90);
  rig.SetPose({{0, 1.4f, -0.2f}, 0, 50});
  f.Frames(90);
  // Place the actor on the floor 0.4 m before the table's near edge.
  rig.SetPose({{0, 1.4f, -1.2f}, 0, 60});
  f.app.RunAsCurrent([&] { f.manager->ReplaceButton_OnClick(); });
  f.Frames(5);
  f.app.RunAsCurrent([&] { f.manager->ReplaceButton_OnClick(); });
  rig.SetPose({{0, 1.4f, 0.8f}, 0, 89});
  f.Frames(2);
}

const float kFloorY = -1.4f, kTableY = 0.72f - 1.4f;  // session space starts at (0, 1.4, -2.6)

}  // namespace

TEST(GameboardExampleManager, ACallOntoTheTablePausesThenJumpsInAnArc) {
  GameboardFixture f;
  PrepareTableCall(f);
  ASSERT_NE(f.manager->actor(), nullptr);
  const float tableY = kTableY;
  EXPECT_NEAR(f.manager->actor()->transform().position().y, kFloorY, 0.02f);
  f.app.RunAsCurrent([&] { f.manager->CallButton_OnClick(); });
  ASSERT_TRUE(f.manager->lastPath().has_value());
  const auto& path = *f.manager->lastPath();
  auto entry = std::find_if(path.begin(), path.end(), [](const Gameboard::Waypoint& w) {
    return w.Type == Gameboard::Waypoint::MovementType::SurfaceEntry;
  });
  ASSERT_NE(entry, path.end()) << "no surface entry on a path onto the table";
  EXPECT_NEAR(path.back().WorldPosition.y, tableY, 0.03f);

  // Follow the actor: it stands still for 0.5 s before the jump, and the arc rises at least
  // 0.1 m above the higher end.
  int longestStill = 0, still = 0;
  float highest = -1e9f;
  bool jumped = false;
  Vector3 last = f.manager->actor()->transform().position();
  for (int i = 0; i < 60 * 8 && !(jumped && !f.manager->isMoving()); ++i) {
    f.Frames(1);
    Vector3 p = f.manager->actor()->transform().position();
    if (f.manager->isJumping()) {
      jumped = true;
      highest = std::max(highest, p.y);
    } else if (!jumped) {
      still = Vector3::Distance(p, last) < 1e-6f ? still + 1 : 0;
      longestStill = std::max(longestStill, still);
    }
    last = p;
  }
  EXPECT_TRUE(jumped);
  EXPECT_GE(longestStill, 29);  // 0.5 s at 60 frames per second
  EXPECT_GE(highest, tableY + 0.1f);
  EXPECT_NEAR(f.manager->actor()->transform().position().y, tableY, 0.03f);
}

TEST(GameboardExampleManager, ACallDuringAMoveRestartsFromWhereTheActorIs) {
  GameboardFixture f;
  PrepareTableCall(f);
  f.app.RunAsCurrent([&] { f.manager->CallButton_OnClick(); });
  f.Frames(20);  // partway along the first legs
  ASSERT_TRUE(f.manager->isMoving());
  Vector3 here = f.manager->actor()->transform().position();
  f.app.RunAsCurrent([&] { f.manager->CallButton_OnClick(); });
  const auto& path = *f.manager->lastPath();
  ASSERT_FALSE(path.empty());
  // The new path starts at the tile after the actor's current one.
  EXPECT_LT(Vector3::Distance(path.front().WorldPosition, here), 0.25f);
  f.Frames(1);
  EXPECT_LT(Vector3::Distance(f.manager->actor()->transform().position(), here), 0.06f);  // no jump back
}

TEST(GameboardExampleManager, StopARDuringAJumpStopsBothRoutinesAndRemovesTheActor) {
  GameboardFixture f;
  PrepareTableCall(f);
  f.app.RunAsCurrent([&] { f.manager->CallButton_OnClick(); });
  for (int i = 0; i < 60 * 8 && !f.manager->isJumping(); ++i) f.Frames(1);
  ASSERT_TRUE(f.manager->isJumping());
  Ref<GameObject> actor(f.manager->actor());
  f.app.RunAsCurrent([&] { f.manager->StopAR(); });
  f.Frames(2);
  EXPECT_FALSE(actor);
  EXPECT_FALSE(f.manager->isMoving());
  EXPECT_FALSE(f.manager->isJumping());
  EXPECT_EQ(f.app.routines().count(), 0u);
}
