#include <gtest/gtest.h>

#include "arplatform/ar_session_manager.h"
#include "understanding/anchors/anchors_scenes.h"
#include "understanding/anchors/anchors_without_planes_example_manager.h"
#include "understanding/anchors/ar_hit_tester.h"
#include "shell/scene_guidance.h"
#include "understanding/common/scene_fixture.h"

using namespace engine;
using namespace Korvel::TORVExamples;
using shell::StepTone;

namespace {

shell::NextStep Read(test::SceneFixture& f) { return f.app.Service<shell::SceneGuidance>().Read(); }

// Taps where the words of the next step say, as a user aiming by them would.
bool TapWhereTold(test::SceneFixture& f) {
  const std::string text = Read(f).text;
  struct Place {
    const char* words;
    Vector2 fraction;
  };
  const Place places[] = {{"bottom centre", {0.5f, 0.87f}}, {"bottom left", {0.22f, 0.87f}},
                          {"bottom right", {0.78f, 0.87f}}, {"lower middle", {0.5f, 0.72f}},
                          {"lower left", {0.22f, 0.72f}},   {"lower right", {0.78f, 0.72f}}};
  const Screen& screen = f.app.input().screen();
  for (const Place& p : places)
    if (text.find(p.words) != std::string::npos) {
      Vector2 pixels(p.fraction.x * screen.width, p.fraction.y * screen.height);
      f.app.input().QueueTouchDown(0, pixels);
      f.Frames(1);
      f.app.input().QueueTouchUp(0, pixels);
      f.Frames(2);
      return true;
    }
  return false;
}

void TapPixels(test::SceneFixture& f, Vector2 pixels) {
  f.app.input().QueueTouchDown(0, pixels);
  f.Frames(1);
  f.app.input().QueueTouchUp(0, pixels);
  f.Frames(2);
}

}  // namespace

// From the room's start pose: planes show, the panel names a spot on the floor, and a tap there
// puts the cube on the floor (environment y 0), not on the table top's plane in front of it.
TEST(HitTesterNextStep, GuidesATapOntoTheFloorAndSaysWhereTheCubeStands) {
  test::SceneFixture f(BuildHitTesterScene, {0, 1.4f, -2.2f}, 0, 15);
  f.Frames(30);
  shell::NextStep step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Act);
  EXPECT_NE(step.text.find("Tap the floor at the "), std::string::npos) << step.text;
  ASSERT_TRUE(TapWhereTold(f)) << step.text;
  auto* tester = f.Find<ARHitTester>();
  ASSERT_EQ(tester->placedObjects().size(), 1u);
  auto session = f.Find<arplatform::ARSessionManager>()->session();
  Vector3 inRoom = session->sessionToWorld().MultiplyPoint3x4(tester->placedObjects()[0]->transform().position());
  EXPECT_NEAR(inRoom.y, 0.0f, 0.01f) << "on the floor";
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Done);
  EXPECT_EQ(step.text, "The cube stands on the floor");

  // A tap on the table top lands there, and the panel says how high it stands.
  f.Pose({0, 1.4f, 0.2f}, 0, 60);
  f.Frames(30);
  TapPixels(f, {540, 960});
  ASSERT_EQ(tester->placedObjects().size(), 2u);
  EXPECT_EQ(Read(f).text, "The cube stands on a surface 0.72 m above the floor");

  // The ceiling shows no plane: the tap misses, and the panel says what to do instead.
  f.Pose({0, 1.4f, -1.0f}, 0, -70);
  f.Frames(5);
  TapPixels(f, {540, 960});
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Problem);
  EXPECT_EQ(step.text.rfind("That tap hit no plane. Look down at the floor", 0), 0u) << step.text;
}

TEST(HitTesterNextStep, WithoutPlanesItAsksToLookAround) {
  test::SceneFixture f(BuildHitTesterScene, {0, 1.4f, -1.0f}, 0, -70);
  f.Frames(20);
  shell::NextStep step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Act);
  EXPECT_EQ(step.text.rfind("Look around the room", 0), 0u) << step.text;
}

TEST(AnchorsNextStep, GuidesATapThenReportsTheAnchorAndAMissIsAProblem) {
  test::SceneFixture f(BuildAnchorsScene, {0, 1.4f, -2.2f}, 0, 15);
  f.Frames(10);
  shell::NextStep step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Act);
  EXPECT_NE(step.text.find("to place an anchor"), std::string::npos) << step.text;
  ASSERT_TRUE(TapWhereTold(f)) << step.text;
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Done);
  EXPECT_EQ(step.text, "1 anchor placed, with its cube");

  f.Find<AnchorsWithoutPlanesExampleManager>()->ClearAnchors();
  f.Frames(3);
  f.Pose({0, 1.4f, -1.0f}, 0, -70);  // the blank ceiling: nothing to estimate a surface from
  f.Frames(3);
  TapPixels(f, {540, 960});
  step = Read(f);
  EXPECT_EQ(step.tone, StepTone::Problem);
  EXPECT_EQ(step.text.rfind("That tap found no horizontal surface. Look down at the floor", 0), 0u) << step.text;
}
