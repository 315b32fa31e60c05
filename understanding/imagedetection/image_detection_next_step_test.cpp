/*
 * Drives the image-detection scene from set camera poses and checks the wording, tone and notes of
 * its next step. A test places the camera, runs frames so that session and detector catch up, then
 * reads the guidance the scene provided. Most expected texts hold rounded numbers worked out from
 * the room's posters and the default limits, so moving a poster or changing a limit changes them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "arplatform/sim/world.h"
#include "shell/scene_guidance.h"
#include "understanding/common/scene_fixture.h"
#include "understanding/imagedetection/image_detection_example_manager.h"
#include "understanding/imagedetection/image_detection_scene.h"

using namespace engine;
using namespace arplatform;
using namespace Korvel::TORVExamples;
using shell::StepTone;

namespace {

// The room's start pose: the mountains poster ahead on the far wall, 5.2 m away.
struct Fixture : test::SceneFixture {
  Fixture() : SceneFixture(BuildImageDetectionScene, {0, 1.4f, -2.2f}, 0, 15) {}
  shell::NextStep Read() { return app.Service<shell::SceneGuidance>().Read(); }
  // The camera `distance` from the poster's centre, `degrees` round from its front, facing it.
  void Face(const std::string& poster, float degrees, float distance) {
    // The two unit vectors are at right angles, so the camera stays exactly `distance` away at any
    // angle. Positive degrees put it on the right of someone facing the picture, which is why the
    // advice at 55 is to walk left. An unknown poster name leaves the camera where it was.
    auto& device = app.Service<sim::SimulatedDevice>();
    for (const auto& p : device.world().description().posters)
      if (p.name == poster) {
        const float r = degrees * Mathf::Deg2Rad;
        const Vector3 front = p.rotation * Vector3::back(), right = p.rotation * Vector3::right();
        device.cameraRig().SetPose({p.position + (front * std::cos(r) + right * std::sin(r)) * distance, 0, 0});
        device.cameraRig().LookAt(p.position);
      }
  }
};

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

}  // namespace

TEST(ImageDetectionNextStep, FromTheStartItLeadsToTheMountainsPosterUntilItIsFound) {
  Fixture f;
  f.Frames(5);
  // For a picture 0.9 m wide the farthest distance is 0.9 × cos² / 0.25, so at most 3.6 m; the
  // slight angle and rounding down give 3.5. Notes follow the scene's picture list, crowd, yeti,
  // mountains, so index 2 is the mountains.
  shell::NextStep step = f.Read();
  EXPECT_EQ(step.tone, StepTone::Act);
  EXPECT_EQ(step.text, "Walk closer to the mountains poster: at 5.2 m it shows too small; come within 3.5 m");
  ASSERT_EQ(step.notes.size(), 3u);
  EXPECT_EQ(step.notes[2], "The mountains poster (green marker): in view, 5.2 m away");

  // The crowd poster is nearer to this spot, but it is seen too obliquely; a poster seen squarely
  // enough wins over a nearer one.
  f.Pose({0, 1.4f, -2.2f}, 180, 0);
  f.Frames(1);
  EXPECT_EQ(f.Read().text, "Turn around: the mountains poster is behind you, 5.2 m away");

  f.Face("mountains", 0, 2.0f);
  f.Frames(1);
  EXPECT_EQ(f.Read().tone, StepTone::Wait) << "in view and within the limits: the detector is looking";
  f.Frames(30);
  step = f.Read();
  EXPECT_EQ(step.tone, StepTone::Done);
  EXPECT_EQ(step.text, "Found the mountains poster (green marker); turn to another poster for the rest");
  EXPECT_EQ(step.notes[2], "The mountains poster (green marker): found");
}

// At 0.6 m and an angle a poster is either found or the panel says why not, and following what it
// says finds it.
TEST(ImageDetectionNextStep, CloseAndObliqueViewsSayWhatToChange) {
  struct Case {
    const char* poster;
    float degrees;
    const char* says;  // the start of the next step at 0.6 m
    float thenDegrees, thenDistance;
  };
  // At 40° the share needed is 0.35 + 0.65 × 0.8^1.5, about 0.82, which sets the distance to step
  // back to. The angle is checked before the distance, so 55° is reported as oblique. Its sign
  // changes only the side to walk to.
  const Case cases[] = {
      {"mountains", 40, "Step back from the mountains poster: at 0.6 m too little of it is in view; from this angle "
                        "stand 0.9 m or more away",
       40, 1.0f},
      {"yeti", 55,
       "Face the yeti poster more squarely: you see it 55° from its front; walk to your left (A), keeping it in view, "
       "until within 45°",
       30, 0.6f},
      {"yeti", -55,
       "Face the yeti poster more squarely: you see it 55° from its front; walk to your right (D), keeping it in view, "
       "until within 45°",
       -30, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.poster);
    // A new scene for each case, so no picture found earlier counts here.
    Fixture f;
    f.Face(c.poster, c.degrees, 0.6f);
    f.Frames(30);
    // Shows that the detector really fails from here, so the advice is not a false alarm.
    EXPECT_EQ(f.Find<ImageDetectionExampleManager>()->detectedImageCount(), 0u);
    EXPECT_EQ(f.Read().text, c.says);
    f.Face(c.poster, c.thenDegrees, c.thenDistance);
    f.Frames(30);
    EXPECT_TRUE(StartsWith(f.Read().text, std::string("Found the ") + c.poster + " poster")) << f.Read().text;
  }
}

TEST(ImageDetectionNextStep, APosterBehindFurnitureIsSaidToBeHidden) {
  Fixture f;
  f.Pose({-2.3f, 1.5f, -2.5f}, 0, 0);  // the bookshelf stands between this corner and the yeti poster
  f.app.Service<sim::SimulatedDevice>().cameraRig().LookAt({-2.495f, 1.5f, 1.2f});
  f.Frames(1);
  // Being in view is geometry alone, so a hidden poster still counts as in view. The obstruction
  // is checked before angle and distance, so it is named first even at 3.7 m.
  shell::NextStep step = f.Read();
  EXPECT_EQ(step.text, "Something stands between you and the yeti poster: step aside until you see it");
  EXPECT_EQ(step.notes[1], "The yeti poster (red marker): in view, 3.7 m away, hidden behind something");
}

TEST(ImageDetectionNextStep, ManagersOffOrAPictureOutOfTheSetAreNamed) {
  Fixture f;
  auto* manager = f.Find<ImageDetectionExampleManager>();
  manager->ToggleYetiImage();
  f.Frames(2);
  shell::NextStep step = f.Read();
  // Two posters still wanted plus the note about the yeti picture, which is added last.
  ASSERT_EQ(step.notes.size(), 3u) << "the yeti poster is no longer looked for";
  EXPECT_EQ(step.notes[2], "The yeti picture is out of the code-created set: press Enable Yeti Image to look for it");
  // With both managers on, this press only switches the code-created one off.
  manager->ToggleCodeImageManager();  // the inspector's crowd picture is still looked for
  f.Frames(2);
  EXPECT_EQ(f.Read().text, "Turn left towards the crowd poster, 1.3 m away");
  manager->ToggleInspectorImageManager();  // both off
  f.Frames(2);
  step = f.Read();
  EXPECT_EQ(step.tone, StepTone::Problem);
  EXPECT_TRUE(StartsWith(step.text, "Both image managers are off: press Enable Code Created Manager")) << step.text;
}
