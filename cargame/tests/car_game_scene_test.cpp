// The car game scene end to end on the default room: placing through the reticle, driving with
// keys, reaching flags, and the mission's completion.
#include <gtest/gtest.h>

#include "cargame/reticle/ar_placement_reticle.h"
#include "cargame/tests/car_game_fixture.h"

using namespace engine;

TEST(CarGameScene, TheCarIsPlacedOnTheFloorUnderTheViewCentre) {
  CarGameFixture f;  // the camera stands at x = 0, right over the seam of two mesh blocks
  f.Tap();
  ASSERT_TRUE(f.Logged("ItemType: Car placed"));
  auto* car = f.app.FindObjectOfType<CarController>();
  ASSERT_NE(car, nullptr);
  f.Frames(60);
  EXPECT_NEAR(car->transform().position().y, -1.4f, 0.02f) << "resting on the floor 1.4 m below the session origin";
  EXPECT_TRUE(f.Logged("ItemType: Flag created"));
}

TEST(CarGameScene, AFullMissionDrivenWithTheArrowKeys) {
  CarGameFixture f;
  f.PlaceCarAndFlags(3);
  ASSERT_EQ(f.Count("ItemType: Flag placed"), 3u);
  f.Look({0, 1.6f, -2.8f}, {0, 0, -1.0f});
  f.Hold(KeyCode::UpArrow, 2.2f);
  EXPECT_TRUE(f.Logged("Mission Targets remaining 2"));
  EXPECT_TRUE(f.Logged("OnAccelerate...True"));
  EXPECT_TRUE(f.Logged("OnAccelerate...False"));
  EXPECT_NEAR(f.car()->transform().position().y, -1.4f, 0.02f) << "on the floor's mesh";
  f.Frames(30);
  f.Hold(KeyCode::DownArrow, 3.2f);
  EXPECT_TRUE(f.Logged("Mission Targets remaining 1"));
  f.Frames(60);
  f.app.input().QueueKey(KeyCode::UpArrow, true);
  f.Hold(KeyCode::LeftArrow, 2.0f);
  f.Frames(120);
  f.app.input().QueueKey(KeyCode::UpArrow, false);
  f.Frames(1);
  EXPECT_TRUE(f.Logged("Mission Targets remaining 0"));
  EXPECT_TRUE(f.Logged("Mission completed: every flag reached"));
  EXPECT_EQ(f.manager()->currentMission()->PlayerMissionState, PlayerMissionState::Completed);
  EXPECT_EQ(f.app.Find("MissionStatus")->GetComponent<Text>()->text, "Mission complete! Tap Restart to play again.");
  EXPECT_NEAR(f.car()->transform().position().y, -1.4f, 0.02f);
}
