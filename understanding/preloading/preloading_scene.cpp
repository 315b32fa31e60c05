/*
 * Builds the preloading scene in code: the AR base, the preload component, two download buttons
 * with their status texts, and a progress bar with captions. The widgets are made first and then
 * handed to one PreloaderTestManager, which works on them through its fields. PercentLabel watches
 * the same slider on its own. The next step is provided last, when the fields it reads are filled.
 */
#include "understanding/preloading/preloading_scene.h"

#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"
#include "understanding/preloading/preloader_test_manager.h"
#include "understanding/preloading/percent_label.h"
#include "understanding/preloading/preloading_next_step.h"

using namespace engine;

namespace Korvel::TORVExamples::Preloading {

void BuildPreloadingScene(Scene& scene) {
  // The width is read once, and the horizontal layout below is computed from it.
  const float w = static_cast<float>(scene.app().input().screen().width);
  BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  auto* preload = scene.CreateObject("FeaturePreloadManager")->AddComponent<arplatform::FeaturePreloadManager>();

  shell::MakeText(scene, "Title", "Preloading", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Download the model files of a platform feature ahead of use.",
                  {40, 115, w - 80, 100}, 34);
  GameObject* panel = scene.CreateObject("StatusBackdrop");
  auto* back = panel->AddComponent<Image>();
  back->rect = {30, 230, w - 60, 640};
  back->color = Color(0.0f, 0.0f, 0.0f, 0.55f);

  // With w = 1080 the buttons span 60 to 520 and 560 to 1020: a gap of 40 between them and a
  // margin of 60 on both sides.
  GameObject* dbow = shell::MakeButton(scene, "DbowButton", "Download DBoW", {60, 260, w * 0.5f - 80, 110}, 36);
  GameObject* awareness =
      shell::MakeButton(scene, "ContextAwarenessButton", "Download Context Awareness", {w * 0.5f + 20, 260, w * 0.5f - 80, 110}, 32);
  shell::MakeText(scene, "DbowLabel", "DBoW:", {60, 400, w * 0.4f, 60}, 36);
  // Starts empty; the manager has written the feature's status here by the end of the first frame.
  GameObject* dbowStatus = shell::MakeText(scene, "DbowStatusText", "", {w * 0.45f, 400, w * 0.5f, 60}, 36);
  shell::MakeText(scene, "ContextAwarenessLabel", "Context awareness:", {60, 470, w * 0.4f, 60}, 36);
  GameObject* awarenessStatus = shell::MakeText(scene, "ContextAwarenessStatusText", "", {w * 0.45f, 470, w * 0.5f, 60}, 36);

  // The progress: the slider drawn as one bar with the percentage on it, and the progress value
  // itself under it.
  GameObject* sliderObject = scene.CreateObject("PercentageSlider");
  auto* slider = sliderObject->AddComponent<Slider>();
  slider->rect = {60, 570, w - 120, 70};
  // The range 0 to 1 lets the slider's value serve directly as the fraction that PercentText
  // expects.
  slider->minValue = 0.0f;
  slider->maxValue = 1.0f;
  // The bar only displays progress, so the user must not be able to drag it.
  slider->interactable = false;
  slider->look = Slider::Look::Bar;
  slider->fillColor = Color(0.12f, 0.55f, 0.3f, 0.95f);
  // Uses the slider's own rectangle, so the centred text lies on the bar; keep the two equal when
  // moving either.
  GameObject* percent = shell::MakeText(scene, "PercentLabel", "0 %", {60, 570, w - 120, 70}, 40);
  percent->GetComponent<Text>()->alignment = TextAnchor::MiddleCenter;
  auto* percentLabel = percent->AddComponent<PercentLabel>();
  percentLabel->slider = Ref<Slider>(slider);
  percentLabel->label = Ref<Text>(percent->GetComponent<Text>());
  shell::MakeText(scene, "PercentageCaption", "Progress value:", {60, 665, w * 0.4f, 50}, 32);
  GameObject* percentage = shell::MakeText(scene, "PercentageText", "0", {w * 0.45f, 665, w * 0.5f, 50}, 32);
  // This prompt stays in place during a download and is replaced only by the final result.
  GameObject* result = shell::MakeText(scene, "PreloadStatusText", "Pick the features to download.", {60, 750, w - 120, 80}, 38);

  auto* manager = scene.CreateObject("PreloaderTestManager")->AddComponent<PreloaderTestManager>();
  // The fields are filled after AddComponent has returned, so code run during that call cannot
  // rely on them.
  manager->_preloadManager = Ref<arplatform::FeaturePreloadManager>(preload);
  manager->_dbowButton = Ref<Button>(dbow->GetComponent<Button>());
  manager->_contextAwarenessButton = Ref<Button>(awareness->GetComponent<Button>());
  manager->_dbowStatusText = Ref<Text>(dbowStatus->GetComponent<Text>());
  manager->_contextAwarenessStatusText = Ref<Text>(awarenessStatus->GetComponent<Text>());
  manager->_preloadStatusText = Ref<Text>(result->GetComponent<Text>());
  manager->_percentageSlider = Ref<Slider>(slider);
  manager->_percentageText = Ref<Text>(percentage->GetComponent<Text>());
  ProvidePreloadingNextStep(scene, *manager);
}

}  // namespace Korvel::TORVExamples::Preloading
