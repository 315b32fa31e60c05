#include <gtest/gtest.h>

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
