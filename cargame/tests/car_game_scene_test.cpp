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
