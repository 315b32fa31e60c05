/*
 * Assembles the sample scene and wires it together: an AR base without plane detection, the
 * segmentation component, a hidden mask image, the labels and three buttons. The manager does the
 * work at run time through the Refs filled in here. It has to be created before the buttons,
 * because their handlers capture its pointer.
 */
#include "understanding/semantics/semantics_scenes.h"

#include "arplatform/ar_semantic_segmentation_manager.h"
#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"
#include "understanding/semantics/semantic_segmentation_example_manager.h"
#include "understanding/semantics/semantics_next_step.h"

using namespace engine;

namespace Korvel::TORVExamples {

RawImage* MakeMaskOverlay(Scene& scene, const std::string& name, Color tint) {
  const Screen& screen = scene.app().input().screen();
  GameObject* overlay = scene.CreateObject(name);
  auto* image = overlay->AddComponent<RawImage>();
  image->rect = {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
  image->color = tint;
  image->raycastTarget = false;  // touches go through to the scene
  // Hidden at first because no channel is selected; the manager shows it once one is picked while
  // the features are on.
  overlay->SetActive(false);
  return image;
}

void BuildSemanticSegmentationScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  auto* semantics =
      scene.CreateObject("ARSemanticSegmentationManager")->AddComponent<arplatform::ARSemanticSegmentationManager>();
  // The overlay first, so the texts and buttons draw over it.
  RawImage* overlay = MakeMaskOverlay(scene, "SegmentationOverlay", Color(1.0f, 0.15f, 0.55f, 0.55f));

  shell::MakeText(scene, "Title", "Semantic segmentation", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Touch the picture to name what is there, or step through the channels.",
                  {40, 115, w - 80, 100}, 34);
  GameObject* channelName = shell::MakeText(scene, "ChannelNameText", "None", {40, 230, w - 80, 80}, 56);

  auto* manager =
      scene.CreateObject("SemanticSegmentationExampleManager")->AddComponent<SemanticSegmentationExampleManager>();
  manager->_arSessionManager = Ref<arplatform::ARSessionManager>(base.session);
  manager->_semanticSegmentationManager = Ref<arplatform::ARSemanticSegmentationManager>(semantics);
  manager->_segmentationOverlayImage = Ref<RawImage>(overlay);
  manager->_channelNameText = Ref<Text>(channelName->GetComponent<Text>());

  GameObject* toggles = scene.CreateObject("Toggles");
  // The three buttons are all created under this one object, so its active flag shows or hides
  // them together.
  manager->_togglesParent = Ref<GameObject>(toggles);
  // Three rows of 120 plus a gap of 20 take 420, and 40 more is kept free. On a screen 1920 high,
  // top is 1460, the rows start at 1460, 1600 and 1740, and the last ends at 1860.
  const float bh = 120, top = h - 3 * (bh + 20) - 40;
  auto row = [&](int r) { return Rect{40, top + r * (bh + 20), w - 80, bh}; };
  AddSampleButton(scene, toggles, "ChangeChannelButton", "Next Channel", row(0),
                  [manager] { manager->ChangeFeatureChannel(); });
  // The caption names what the next press will do, so it must match the starting state, here
  // features on. The returned label is kept so that the handler can rewrite it.
  manager->_toggleFeaturesButtonText = Ref<Text>(AddSampleButton(
      scene, toggles, "ToggleFeaturesButton", "Disable Features", row(1),
      [manager] { manager->ToggleSessionSemanticFeatures(); }));
  manager->_toggleInterpolationText = Ref<Text>(AddSampleButton(
      scene, toggles, "ToggleInterpolationButton", "Enable Interpolation", row(2),
      [manager] { manager->ToggleInterpolation(); }));
  ProvideSemanticSegmentationNextStep(scene, *manager);
}

}  // namespace Korvel::TORVExamples
