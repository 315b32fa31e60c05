#include "sharedspace/localization/localization_next_step.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "arplatform/ar_test_support.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/scene/application.h"
#include "sharedspace/localization/localization_scene.h"

using namespace engine;
using namespace Korvel::TORVExamples::Localization;
using shell::StepTone;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The localization scene on one device in the living room, read through the scene's guidance as
// the window's panel reads it.
struct GuidedScene {
  explicit GuidedScene(bool attachRoom = true) {
    app = std::make_unique<Application>(ApplicationSettings{.tasks = arplatform::test::TestTasks()});
    app->AddSceneToBuild("sharedspace/Localization.scene", BuildLocalizationScene);
    if (attachRoom) device().SetWorld(arplatform::sim::World::Default());
    app->LoadScene(0);
    app->Frame(kFrame);
    manager = app->FindObjectOfType<LocalizationExampleManager>();
  }
  arplatform::sim::SimulatedDevice& device() { return app->Service<arplatform::sim::SimulatedDevice>(); }
  shell::NextStep Step() { return app->Service<shell::SceneGuidance>().Read(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app->Frame(kFrame);
  }
  void Pose(Vector3 position, float yaw, float pitch) {
    device().cameraRig().SetPose({position, yaw, pitch});
    Frames(1);
  }
  void Press(const Ref<Button>& button) {
    button->onClick.Invoke();
    Frames(1);
  }
  // Frames paced to the wall clock (requests take real time) until `done` or `seconds` pass.
  template <typename Done>
  void RunUntil(Done done, double seconds) {
    auto start = std::chrono::steady_clock::now();
    for (int frame = 1; !done() && std::chrono::steady_clock::now() < start + std::chrono::duration<double>(seconds);
         ++frame) {
      app->Frame(kFrame);
      std::this_thread::sleep_until(start + std::chrono::duration<double>(frame * kFrame));
    }
  }

  std::unique_ptr<Application> app;
  LocalizationExampleManager* manager = nullptr;
};

bool Has(const shell::NextStep& step, const std::string& text) {
  if (step.text.find(text) != std::string::npos) return true;
  for (const auto& note : step.notes)
    if (note.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(LocalizationNextStep, LeadsFromRunARToTheSofaAndNamesEveryMappedPlace) {
  GuidedScene s;
  auto step = s.Step();
  EXPECT_EQ(step.text, "Press Run AR to start the camera");
  EXPECT_EQ(step.tone, StepTone::Act);
  // Each mapped place of the room, where it is and where to stand.
  EXPECT_TRUE(Has(step, "Sofa (map living_room_sofa, the map identifier now): 4.5 m ahead of the start pose; "
                        "stand 0.8–1.8 m from it, facing it."))
      << (step.notes.empty() ? "" : step.notes[0]);
  EXPECT_TRUE(Has(step, "Window (map living_room_window)"));

  s.Press(s.manager->_runARButton);
  // From the start pose the sofa is straight ahead, 4.5 m away: too far for its map. The camera
  // looks 15° down, and W walks where it looks: level first, then walk.
  step = s.Step();
  EXPECT_EQ(step.tone, StepTone::Act);
  EXPECT_EQ(step.text, "Look level (15° down now), then walk 3.0 m towards the sofa: W walks where the camera looks");
  s.Pose({0, 1.4f, -2.2f}, 0, 0);
  EXPECT_EQ(s.Step().text.rfind("Walk 3.0 m towards the sofa, to 0.8–1.8 m from it", 0), 0u) << s.Step().text;

  struct Case {
    Vector3 position;
    float yaw, pitch;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{-0.3f, 1.4f, 0.9f}, 180, 10, "Turn 180° right to face the sofa"},
      {{-0.3f, 1.4f, 0.9f}, 50, 10, "Turn 50° left to face the sofa"},
      {{-0.3f, 1.4f, 0.9f}, 0, -40, "Look 65° down at the sofa"},
      {{-0.3f, 1.3f, 2.0f}, 0, 60, "Step back"},
      {{-0.3f, 0.7f, 0.4f}, 0, 0, "Rise 0.7 m to eye height (0.7 m above the floor now)"},
      {{-0.3f, 1.4f, 0.9f}, 0, 10, "Press Localize: you face the sofa from 1.4 m"},
  };
  for (const auto& c : cases) {
    s.Pose(c.position, c.yaw, c.pitch);
    EXPECT_EQ(s.Step().text.rfind(c.says, 0), 0u) << c.says << " / " << s.Step().text;
  }
}

TEST(LocalizationNextStep, StatusesTheUserMustActOnSayWhatToDo) {
  GuidedScene s;
  s.Press(s.manager->_runARButton);
  s.manager->_mapIdField->text("attic");
  EXPECT_EQ(s.Step().tone, StepTone::Problem);
  EXPECT_TRUE(Has(s.Step(), "\"attic\" names no mapped place of this room: type living_room_sofa or living_room_window"))
      << s.Step().text;
  s.Press(s.manager->_attemptLocalizationButton);
  s.RunUntil([&] { return !s.manager->_localizationAttemptManager->localizationUnderway(); }, 10);
  EXPECT_EQ(s.Step().text.rfind("Localization failed (MapNotFound): ", 0), 0u) << s.Step().text;
  EXPECT_TRUE(Has(s.Step(), "type living_room_sofa or living_room_window into Map identifier"));

  s.manager->FailManualLocalization();
  EXPECT_EQ(s.Step().text, "Localization failed (Unknown): a forced failure (Fail): press Localize to try for real");
  s.manager->ApplyManualLocalization();  // the map identifier "attic" names the manual localization
  EXPECT_EQ(s.Step().tone, StepTone::Done);
  EXPECT_TRUE(Has(s.Step(), "Localized against the attic map")) << s.Step().text;
  s.manager->ResetLocalization();
  EXPECT_NE(s.Step().tone, StepTone::Done);
}

TEST(LocalizationNextStep, ALocalizingAttemptSaysWhyItHasNotLocalizedUntilItDoes) {
  GuidedScene s;
  s.Press(s.manager->_runARButton);
  s.Press(s.manager->_attemptLocalizationButton);
  EXPECT_EQ(s.Step().tone, StepTone::Wait);
  EXPECT_EQ(s.Step().text, "Localizing against the sofa's map…");
  // From the start pose: the reason of the latest request with its numbers, and what to change.
  s.RunUntil([&] { return s.Step().tone == StepTone::Problem; }, 30);
  auto step = s.Step();
  ASSERT_EQ(step.tone, StepTone::Problem) << step.text;
  EXPECT_NE(step.text.find(": look level (15° down now), then walk 3.0 m towards the sofa"), std::string::npos) << step.text;
  EXPECT_TRUE(step.text.rfind("Too few matches: ", 0) == 0 || step.text.rfind("The pose found is ", 0) == 0)
      << step.text;

  s.Pose({-0.3f, 1.4f, 0.9f}, 0, 10);
  s.RunUntil([&] { return s.Step().tone == StepTone::Done; }, 20);
  EXPECT_EQ(s.Step().text,
            "Localized against the sofa (living_room_sofa): the yellow marker with the map's axes stands on its place");
}

TEST(LocalizationNextStep, BeforeASessionNeedsTheRoomThePlacesAreReadWithoutGivingItToTheDevice) {
  // As in the window: the device gets its room when the first session needs it, and until then
  // shows no camera picture; naming the places must not change that.
  GuidedScene s(false);
  auto step = s.Step();
  EXPECT_EQ(step.text, "Press Run AR to start the camera");
  EXPECT_TRUE(Has(step, "Sofa (map living_room_sofa, the map identifier now): 4.5 m ahead of the start pose")) << step.text;
  EXPECT_TRUE(Has(step, "From here: 4.5 m, ahead"));
  EXPECT_FALSE(s.device().hasWorld());
}
