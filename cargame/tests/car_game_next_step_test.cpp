// The car game's next step beside the phone, read from the running scene as the window reads it:
// placing the car, each flag (a wall, too close to the car, out of its reach, an allowed spot),
// driving to the nearest flag with its distance and side, and the mission's end.
#include <gtest/gtest.h>

#include "cargame/car_game_next_step.h"
#include "cargame/tests/car_game_fixture.h"

using namespace engine;
using shell::StepTone;

namespace {

shell::NextStep Read(CarGameFixture& f) { return f.app.Service<shell::SceneGuidance>().Read(); }

bool Says(const shell::NextStep& step, const std::string& text) { return step.text.find(text) != std::string::npos; }

}  // namespace

TEST(CarGameNextStep, PlacingTheCarThenEachFlagSaysWhatTheRingShows) {
  CarGameFixture f;  // looking at the floor
  shell::NextStep step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Act);
  EXPECT_TRUE(Says(step, "Green ring: click the phone's screen")) << step.text;
  EXPECT_TRUE(Says(step, "place the car")) << step.text;

  f.Aim({0, 1.4f, -2.2f}, 0, 15);  // the window's start pose: the front side of the table top
  f.Frames(30);
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Problem);
  EXPECT_TRUE(Says(step, "The ring is on a wall or a steep side: look down at the floor")) << step.text;
  f.Tap();
  EXPECT_FALSE(f.Logged("ItemType: Car placed")) << "a wall is never a spot to place on";

  f.Look({0, 1.4f, -2.2f}, {0, 0, -1.0f});
  f.Tap();
  ASSERT_TRUE(f.Logged("ItemType: Car placed"));
  f.Look({0, 1.4f, -2.2f}, {0, 0, -0.5f});  // half a metre beyond the car
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Problem);
  EXPECT_TRUE(Says(step, "Too close to the car: 0.5 m, and flag 1 of 3 needs at least 1.0 m")) << step.text;
  f.Look({0, 1.4f, -2.2f}, {0, 0, -0.04f});  // 0.96 m: not "1.0 m, and ... needs at least 1.0 m"
  EXPECT_TRUE(Says(Read(f), "Too close to the car: 0.96 m")) << Read(f).text;

  f.Look({0, 1.6f, -0.2f}, {0, 0.72f, 0.8f});  // the table top: allowed, and out of the car's reach
  f.Frames(30);
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Problem);
  EXPECT_TRUE(Says(step, "m above the car's floor (a table top or a seat): the car cannot drive up there")) << step.text;

  f.Look({0, 1.4f, -1.2f}, {0, 0, 0.3f});
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Act);
  EXPECT_TRUE(Says(step, "Green ring 1.3 m from the car")) << step.text;
  EXPECT_TRUE(Says(step, "place flag 1 of 3 there")) << step.text;
  f.Tap();
  f.Frames(2);
  EXPECT_TRUE(Says(Read(f), "flag 2 of 3")) << Read(f).text;
}

TEST(CarGameNextStep, DrivingNamesTheNearestFlagUntilTheMissionIsComplete) {
  CarGameFixture f;
  f.PlaceCarAndFlags(3);
  f.Look({0, 1.6f, -2.8f}, {0, 0, -1.0f});
  shell::NextStep step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Act);
  // The flags ahead and behind stand 1.05 m from the car, the third 1.1 m to its left.
  EXPECT_TRUE(Says(step, "Drive into the nearest flag: 1.0 m, ")) << step.text;
  EXPECT_TRUE(Says(step, "(3 of 3 flags to go)")) << step.text;
  EXPECT_TRUE(Says(step, "ahead of the car") || Says(step, "behind the car")) << step.text;
  for (const std::string& note : step.notes) EXPECT_EQ(note.find("out of view"), std::string::npos) << note;

  f.Hold(KeyCode::UpArrow, 2.2f);  // into the flag ahead
  ASSERT_TRUE(f.Logged("Mission Targets remaining 2"));
  step = Read(f);
  EXPECT_TRUE(Says(step, "(2 of 3 flags to go)")) << step.text;
  EXPECT_TRUE(Says(step, "behind")) << step.text;

  f.Aim({0, 1.6f, -2.8f}, 180, 20);  // facing away from the car
  f.Frames(1);
  step = Read(f);
  ASSERT_FALSE(step.notes.empty());
  EXPECT_NE(step.notes.front().find("The car is out of view: turn around"), std::string::npos) << step.notes.front();

  f.Frames(30);
  f.Hold(KeyCode::DownArrow, 3.2f);
  f.Frames(60);
  f.app.input().QueueKey(KeyCode::UpArrow, true);
  f.Hold(KeyCode::LeftArrow, 2.0f);
  f.Frames(120);
  f.app.input().QueueKey(KeyCode::UpArrow, false);
  f.Frames(1);
  ASSERT_TRUE(f.Logged("Mission completed: every flag reached"));
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Done);
  EXPECT_EQ(step.text, "Mission complete: all 3 flags reached. Press Restart to play again");
}

TEST(CarGameNextStep, SidesAsSeenFromTheCar) {
  const struct {
    float bearing;
    const char* side;
  } cases[] = {{0, "ahead of the car"},         {10, "ahead of the car"},      {-11, "ahead left of the car"},
               {45, "ahead right of the car"},   {90, "right of the car"},      {-90, "left of the car"},
               {-135, "behind left of the car"}, {150, "behind right of the car"}, {161, "behind the car"},
               {-180, "behind the car"}};
  for (const auto& c : cases) EXPECT_STREQ(CarRelativeSide(c.bearing), c.side) << c.bearing;
}
