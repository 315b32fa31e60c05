/*
 * Builds the two depth scenes as objects wired together in code. Each builder creates the AR base,
 * a depth manager and the virtual objects, then hands references to these and to the button labels
 * to the scene's example manager; presses come back to that manager through lambdas. The legend
 * gets a condition instead, which reads the live state whenever it is asked. The side panel's next
 * step is registered last, once the manager has its references. Positions are worked out here
 * once, from the screen size at build time.
 */
#include "understanding/depth/depth_scenes.h"

#include "engine/render/mesh_filter.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"
#include "understanding/depth/depth_example_manager.h"
#include "understanding/depth/depth_legend.h"
#include "understanding/depth/depth_mesh_occlusion_example_manager.h"
#include "understanding/depth/depth_next_step.h"
#include "understanding/depth/depth_point_cloud.h"
#include "understanding/depth/toggle_binding.h"

using namespace engine;

namespace Korvel::TORVExamples {

namespace {

GameObject* MakePrimitive(Scene& scene, const std::string& name, PrimitiveType type, Vector3 scale, Color color) {
  GameObject* o = scene.CreateObject(name);
  o->AddComponent<MeshFilter>()->sharedMesh = CreatePrimitiveMesh(type);
  o->AddComponent<MeshRenderer>()->material().color = color;
  o->transform().localScale(scale);
  return o;
}

arplatform::ARDepthManager* MakeDepthManager(Scene& scene, arplatform::OcclusionTechnique technique) {
  auto* manager = scene.CreateObject("ARDepthManager")->AddComponent<arplatform::ARDepthManager>();
  manager->occlusionTechnique = technique;
  return manager;
}

}  // namespace

void BuildDepthScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  auto* depth = MakeDepthManager(scene, arplatform::OcclusionTechnique::Automatic);

  // The pointer: a disc on the surface with a stick along its normal.
  GameObject* pointer = MakePrimitive(scene, "Pointer", PrimitiveType::Cylinder, {0.12f, 0.004f, 0.12f},
                                      Color(0.2f, 0.9f, 0.6f, 0.9f));
  GameObject* stick = MakePrimitive(scene, "PointerNormal", PrimitiveType::Cylinder, {0.12f, 20.0f, 0.12f},
                                    Color(0.2f, 0.9f, 0.6f));
  // Joined without keeping the world placement, so the stick's numbers are read in the flattened
  // disc's space: 20 × 0.004 gives a vertical scale of 0.08, and 0.12 × 0.12 gives 0.0144 across.
  stick->transform().SetParent(&pointer->transform(), false);
  // Ten units of the disc's 0.004 height scale lift the stick's middle 0.04 m along the normal.
  // Changing the disc's thickness therefore changes the stick's length and offset too.
  stick->transform().localPosition({0.0f, 10.0f, 0.0f});
  GameObject* cube = MakePrimitive(scene, "Cube", PrimitiveType::Cube, {0.1f, 0.1f, 0.1f}, Color(0.95f, 0.45f, 0.2f));
  cube->SetActive(false);  // shown when first placed
  auto* cloud = scene.CreateObject("DepthPointCloud")->AddComponent<DepthPointCloud>();
  cloud->_depthManager = Ref<arplatform::ARDepthManager>(depth);

  shell::MakeText(scene, "Title", "Depth", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "The pointer rests on the surface under your finger or the screen centre.",
                  {40, 115, w - 80, 100}, 34);

  auto* manager = scene.CreateObject("DepthExampleManager")->AddComponent<DepthExampleManager>();
  GameObject* toggles = scene.CreateObject("Toggles");
  // Three rows in two columns, counted up from the bottom edge. On a 1080 × 1920 screen a button
  // is 480 wide, the columns start at 40 and 560, and the rows at 1460, 1600 and 1740.
  const float bw = (w - 120) / 2, bh = 120, top = h - 3 * (bh + 20) - 40;
  auto rect = [&](int column, int row) { return Rect{40 + column * (bw + 40), top + row * (bh + 20), bw, bh}; };
  manager->_depthManager = Ref<arplatform::ARDepthManager>(depth);
  manager->_toggles = Ref<GameObject>(toggles);
  // The button handlers capture plain pointers, so the manager and the cloud have to live as long
  // as the buttons.
  manager->_toggleViewButtonText =
      Ref<Text>(AddSampleButton(scene, toggles, "ToggleViewButton", "Show Depth", rect(0, 0), [manager] { manager->ToggleShowDepth(); }));
  manager->_togglePointCloudButtonText = Ref<Text>(AddSampleButton(scene, toggles, "TogglePointCloudButton",
                                                             "Show Current Point Cloud", rect(1, 0), [manager, cloud] {
                                                               // The manager flips its flag first and the cloud
                                                               // then copies it. In the other order the cloud would
                                                               // lag one press behind the label.
                                                               manager->ToggleShowPointCloud();
                                                               cloud->visible(manager->isShowingPointCloud());
                                                             }));
  // The first text is taken from the depth manager's current technique, so label and state agree
  // before any press. The interpolation button does the same with its mode.
  manager->_toggleOcclusionButtonText =
      Ref<Text>(AddSampleButton(scene, toggles, "ToggleOcclusionButton",
                          std::string("Occlusion:\n") + arplatform::ToString(depth->occlusionTechnique), rect(0, 1),
                          [manager] { manager->ToggleOcclusion(); }));
  manager->_toggleInterpolationButtonText = Ref<Text>(AddSampleButton(
      scene, toggles, "ToggleInterpolationButton",
      std::string("Interpolation:\n") + arplatform::ToString(depth->depthBufferProcessor().interpolationMode()),
      rect(1, 1), [manager] { manager->ToggleInterpolation(); }));
  manager->_toggleDepthButtonText = Ref<Text>(AddSampleButton(scene, toggles, "ToggleDepthButton", "Disable Depth",
                                                        rect(0, 2), [manager] { manager->ToggleSessionDepthFeatures(); }));
  AddSampleButton(scene, toggles, "PlaceCubeButton", "Place Cube", rect(1, 2), [manager] { manager->PlaceCube(); });
  manager->_pointer = Ref<GameObject>(pointer);
  manager->_cube = Ref<GameObject>(cube);

  // The key to the colours while the depth view or the point cloud shows them.
  MakeDepthLegend(scene, {40, 225, w - 80, 134},
                  [manager = Ref<DepthExampleManager>(manager), cloud = Ref<DepthPointCloud>(cloud)] {
                    // The manager or its depth manager may be unset, and then the depth view
                    // counts as not shown.
                    arplatform::ARDepthManager* d = manager ? manager->_depthManager.get() : nullptr;
                    // The view setting alone is not enough: it can stay on while depth is disabled
                    // or before a buffer has arrived, when there are no depth colours to explain.
                    const bool view = d != nullptr && d->debugVisualization() && d->featuresEnabled() &&
                                      d->depthBufferProcessor().buffer();
                    // The cloud is judged apart from depth being enabled, because its last markers
                    // stay on screen after depth goes off. With no markers it has no colours to
                    // explain.
                    return view || (cloud && cloud->visible() && cloud->pointCount() > 0);
                  });
  ProvideDepthNextStep(scene, *manager, *cloud);
}

void BuildDepthMeshOcclusionScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  const float h = static_cast<float>(scene.app().input().screen().height);
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  auto* depth = MakeDepthManager(scene, arplatform::OcclusionTechnique::ScreenSpaceMesh);
  GameObject* cube = MakePrimitive(scene, "Cube", PrimitiveType::Cube, {0.3f, 0.3f, 0.3f}, Color(0.25f, 0.55f, 1.0f));

  shell::MakeText(scene, "Title", "Depth mesh occlusion", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Slide the cube away until the room hides it.", {40, 115, w - 80, 60}, 34);
  // The starting text matches slider value 0.15 on the scene's quadratic scale: 25 × 0.15² =
  // 0.5625.
  GameObject* depthText = shell::MakeText(scene, "DepthText", "Depth: 0.5625 meters", {40, h - 470, w - 80, 60}, 40);
  GameObject* sliderObject = scene.CreateObject("DepthSlider");
  auto* slider = sliderObject->AddComponent<Slider>();
  // The controls are stacked by offsets from the bottom edge, so they must be moved together. At a
  // height of 1920 the text starts at 1450, the slider at 1520, the buttons at 1630 and the toggle
  // at 1770.
  slider->rect = {40, h - 400, w - 80, 90};
  slider->value(DepthMeshOcclusionExampleManager::DEFAULT_SLIDER_VALUE);

  auto* manager =
      scene.CreateObject("DepthMeshOcclusionExampleManager")->AddComponent<DepthMeshOcclusionExampleManager>();
  manager->_depthSlider = Ref<Slider>(slider);
  manager->_depthText = Ref<Text>(depthText->GetComponent<Text>());
  manager->_cube = Ref<GameObject>(cube);
  // The cube's distance is measured from this camera, which the AR base created.
  manager->_sceneCamera = Ref<Camera>(base.camera);
  manager->_depthManager = Ref<arplatform::ARDepthManager>(depth);

  const float bw = (w - 120) / 2, bh = 120;
  GameObject* pin = shell::MakeButton(scene, "PinButton", "Pin To World", {40, h - 290, bw, bh}, 36);
  shell::BindButton(scene, pin, [manager] { manager->TogglePinToWorldSpace(); });
  // Relies on the button's label being its first child; another child put before it would leave
  // the manager without its text.
  manager->_pinButtonText = Ref<Text>(pin->transform().GetChild(0)->gameObject().GetComponent<Text>());
  GameObject* show = shell::MakeButton(scene, "ShowDepthButton", "Show Depth", {80 + bw, h - 290, bw, bh}, 36);
  shell::BindButton(scene, show, [manager] { manager->ToggleShowDepth(); });

  GameObject* toggleObject = scene.CreateObject("OcclusionToggle");
  auto* toggle = toggleObject->AddComponent<Toggle>();
  toggle->rect = {40, h - 150, w - 80, 100};
  // Starts checked without raising a change event, so building the scene does not itself ask the
  // manager to switch occlusion.
  toggle->SetIsOnWithoutNotify(true);
  GameObject* toggleLabel = shell::MakeText(scene, "OcclusionToggle Text", "Occlusion", {}, 36);
  toggleLabel->transform().SetParent(&toggleObject->transform());
  // The label was made with an empty rectangle and takes its size from the toggle, so it needs the
  // parent set above.
  toggleLabel->GetComponent<Text>()->fillParent = true;
  toggleLabel->GetComponent<Text>()->alignment = TextAnchor::MiddleCenter;
  manager->_toggleUI = Ref<Toggle>(toggle);
  auto* binding = scene.CreateObject("OcclusionToggleBinding")->AddComponent<ToggleBinding>();
  binding->toggle = Ref<Toggle>(toggle);
  // The toggle's new value is dropped here, as ToggleOcclusion takes no argument; the manager has
  // its own reference to the toggle in _toggleUI.
  binding->handler = [manager](bool) { manager->ToggleOcclusion(); };

  MakeDepthLegend(scene, {40, 185, w - 80, 134}, [manager = Ref<DepthMeshOcclusionExampleManager>(manager)] {
    arplatform::ARDepthManager* d = manager ? manager->_depthManager.get() : nullptr;
    // This scene has no point cloud, so the depth view is the one reason to show the legend.
    return d != nullptr && manager->isShowingDepth() && d->featuresEnabled() && d->depthBufferProcessor().buffer();
  });
  ProvideDepthMeshOcclusionNextStep(scene, *manager);
}

}  // namespace Korvel::TORVExamples
