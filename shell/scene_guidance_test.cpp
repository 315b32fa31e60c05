/*
 * Loads small scenes into an Application and reads the guidance after a frame, checking that
 * answers are live, end with their scene and turn exceptions into problem steps.
 */
#include "shell/scene_guidance.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace engine;

namespace {

// Two scenes: "Guided" provides a next step counting its frames, "Plain" provides none.
std::unique_ptr<Application> MakeApp() {
  // LoadScene takes the position in this order of adding: 0 is Guided, 1 is Plain and 2 is Broken.
  auto app = std::make_unique<Application>(ApplicationSettings{});
  app->AddSceneToBuild("tests/Guided.scene", [](Scene& scene) {
    scene.app().Service<shell::SceneGuidance>().Provide(scene, [](Application& a) {
      return shell::NextStep{"frame " + std::to_string(a.time().frameCount()), shell::StepTone::Wait, {"a note"}};
    });
  });
  app->AddSceneToBuild("tests/Plain.scene", [](Scene&) {});
  app->AddSceneToBuild("tests/Broken.scene", [](Scene& scene) {
    scene.app().Service<shell::SceneGuidance>().Provide(
        scene, [](Application&) -> shell::NextStep { throw std::runtime_error("no manager"); });
  });
  return app;
}

}  // namespace

TEST(SceneGuidance, AnswersForTheSceneThatProvidedItAndNothingOnceAnotherLoads) {
  auto app = MakeApp();
  app->LoadScene(0);
  app->Frame(1.0f / 60);
  auto& guidance = app->Service<shell::SceneGuidance>();
  const shell::NextStep first = guidance.Read();
  // rfind with position 0 matches only at the start, so this checks the prefix without fixing the
  // frame number.
  EXPECT_EQ(first.text.rfind("frame ", 0), 0u) << first.text;
  EXPECT_EQ(first.tone, shell::StepTone::Wait);
  EXPECT_EQ(first.notes, std::vector<std::string>{"a note"});
  app->Frame(1.0f / 60);
  // The frame count has moved on by now, so an equal text would mean a stored answer.
  EXPECT_NE(guidance.Read().text, first.text) << "read live, every time";

  app->LoadScene(1);
  app->Frame(1.0f / 60);
  EXPECT_TRUE(guidance.Read().text.empty());
  app->LoadScene(0);
  app->Frame(1.0f / 60);
  EXPECT_FALSE(guidance.Read().text.empty()) << "the scene provides again when it loads again";
}

TEST(SceneGuidance, AProviderThatThrowsShowsItsErrorAsAProblem) {
  auto app = MakeApp();
  app->LoadScene(2);
  app->Frame(1.0f / 60);
  const shell::NextStep step = app->Service<shell::SceneGuidance>().Read();
  EXPECT_EQ(step.tone, shell::StepTone::Problem);
  // The text also carries a fixed lead-in, so only the exception's message is searched for.
  EXPECT_NE(step.text.find("no manager"), std::string::npos) << step.text;
}
