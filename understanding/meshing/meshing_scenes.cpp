/*
 * Assembles the two meshing scenes in code: the AR base and its managers, the texts and buttons,
 * then the example manager, whose public references are filled with the objects just made. Order
 * matters, because objects made later draw over earlier ones and the button callbacks need the
 * manager pointer to exist. Positions are worked out once, from the screen size at build time.
 * Each builder ends by registering the scene's next-step provider with the finished manager.
 */
#include "understanding/meshing/meshing_scenes.h"

#include "arplatform/ar_depth_manager.h"
#include "arplatform/ar_mesh_manager.h"
#include "arplatform/ar_semantic_segmentation_manager.h"
#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"
#include "understanding/depth/depth_legend.h"
#include "understanding/meshing/meshing_example_manager.h"
#include "understanding/meshing/meshing_next_step.h"
#include "understanding/meshing/meshing_semantics_example_manager.h"
#include "understanding/semantics/semantics_scenes.h"

using namespace engine;

namespace Korvel::TORVExamples {

namespace {

// A dimmed panel across the screen's middle with a line of text.
GameObject* MakeLoadingPanel(Scene& scene, float w, float h) {
  GameObject* panel = scene.CreateObject("LoadingStatusPanel");
  auto* background = panel->AddComponent<Image>();
  // Centred vertically: on a screen 1080 wide and 1920 high the panel starts at y = 960 - 110 =
  // 850, is 220 high and so ends at 1070, with 40 left free on both sides.
  background->rect = {40, h * 0.5f - 110, w - 80, 220};
  background->color = Color(0.05f, 0.06f, 0.08f, 0.85f);
  GameObject* label = shell::MakeText(scene, "LoadingStatusText", "Loading scene understanding...", {}, 44);
  // The label was made with an empty rect; fillParent takes its area from the panel, so the parent
  // has to be set. As a child it also comes and goes with the panel.
  label->transform().SetParent(&panel->transform());
  label->GetComponent<Text>()->fillParent = true;
  label->GetComponent<Text>()->alignment = TextAnchor::MiddleCenter;
  return panel;
}

}  // namespace

void BuildMeshingScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  scene.CreateObject("ARMeshManager")->AddComponent<arplatform::ARMeshManager>();

  shell::MakeText(scene, "Title", "Meshing", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Look around: the room is meshed in blocks as the camera sees it.",
                  {40, 115, w - 80, 100}, 34);
  GameObject* status = shell::MakeText(scene, "MeshStatusText", "", {40, h - 200, w - 80, 140}, 44);
  // Made after the texts so that the panel draws over them.
  GameObject* panel = MakeLoadingPanel(scene, w, h);

  auto* manager = scene.CreateObject("MeshingExampleManager")->AddComponent<MeshingExampleManager>();
  manager->_arSessionManager = Ref<arplatform::ARSessionManager>(base.session);
  manager->_meshStatusText = Ref<Text>(status->GetComponent<Text>());
  manager->_loadingStatusPanel = Ref<GameObject>(panel);
  ProvideMeshingNextStep(scene, *manager);
}

void BuildMeshingSemanticsScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  scene.CreateObject("ARMeshManager")->AddComponent<arplatform::ARMeshManager>();
  auto* depth = scene.CreateObject("ARDepthManager")->AddComponent<arplatform::ARDepthManager>();
  // Occlusion starts off, which is what the button's first label, "Enable Depth", tells the user.
  // Change one and the other must follow.
  depth->occlusionTechnique = arplatform::OcclusionTechnique::None;
  auto* semantics =
      scene.CreateObject("ARSemanticSegmentationManager")->AddComponent<arplatform::ARSemanticSegmentationManager>();
  // The overlay first, so the texts and buttons draw over it.
  RawImage* features = MakeMaskOverlay(scene, "FeaturesImage", Color(0.2f, 0.85f, 1.0f, 0.55f));

  shell::MakeText(scene, "Title", "Meshing with semantics", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Switch the view on, then step through depth and the semantic channels.",
                  {40, 115, w - 80, 100}, 34);
  // The first text matches the manager's starting channel 0, the depth view.
  GameObject* channelName = shell::MakeText(scene, "ChannelNameText", "Depth", {40, 230, w - 80, 80}, 56);

  GameObject* toggles = scene.CreateObject("Toggles");
  // Created before the buttons because their callbacks capture this pointer; its references are
  // filled in further down, once the buttons exist.
  auto* manager =
      scene.CreateObject("MeshingSemanticsExampleManager")->AddComponent<MeshingSemanticsExampleManager>();
  // Three rows of 120 with a gap of 20 after each, and 40 more below. With h = 1920, top is 1920 -
  // 420 - 40 = 1460, so the rows start at 1460, 1600 and 1740 and the last ends at 1860.
  const float bh = 120, top = h - 3 * (bh + 20) - 40;
  auto row = [&](int r) { return Rect{40, top + r * (bh + 20), w - 80, bh}; };
  Text* view = AddSampleButton(scene, toggles, "ToggleViewButton", "Enable Semantic View", row(0),
                               [manager] { manager->ToggleShowFeatures(); });
  AddSampleButton(scene, toggles, "CycleChannelButton", "Next View", row(1), [manager] { manager->CycleFeatureChannel(); });
  Text* occlusion = AddSampleButton(scene, toggles, "ToggleOcclusionButton", "Enable Depth", row(2),
                                    [manager] { manager->ToggleLiveOcclusion(); });
  // The settings are in place before the manager's creation steps run at the end of the build.
  manager->_featuresImage = Ref<RawImage>(features);
  manager->_toggles = Ref<GameObject>(toggles);
  manager->_channelNameText = Ref<Text>(channelName->GetComponent<Text>());
  manager->_depthManager = Ref<arplatform::ARDepthManager>(depth);
  manager->_semanticSegmentationManager = Ref<arplatform::ARSemanticSegmentationManager>(semantics);
  // These two are the buttons' own labels, kept so that the manager can reword them when a button
  // is pressed.
  manager->_toggleOcclusionButtonText = Ref<Text>(occlusion);
  manager->_toggleDebugButtonText = Ref<Text>(view);

  // The key to the depth view's colours, under the view's name while the depth view is up.
  MakeDepthLegend(scene, {40, 320, w - 80, 134}, [manager = Ref<MeshingSemanticsExampleManager>(manager)] {
    arplatform::ARDepthManager* d = manager ? manager->_depthManager.get() : nullptr;
    // The legend needs all of these at once: the depth view chosen, the depth features running and
    // a buffer to show. The null test comes first because the rest go through the pointer.
    return d != nullptr && d->debugVisualization() && d->featuresEnabled() && d->depthBufferProcessor().buffer();
  });
  ProvideMeshingSemanticsNextStep(scene, *manager);
}

}  // namespace Korvel::TORVExamples
