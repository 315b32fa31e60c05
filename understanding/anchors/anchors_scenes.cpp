/*
 * Builds two tap-to-place scenes on a shared AR base: one anchors cubes to estimated surfaces, the
 * other puts them on detected planes. Each builder makes its template and labels first, then
 * creates the component that does the work, fills in its references, and last binds the clear
 * button and the side panel's guidance to it.
 */
#include "understanding/anchors/anchors_scenes.h"

#include "arplatform/planes/ar_plane_display.h"
#include "engine/render/contact_shadow.h"
#include "engine/render/primitive_meshes.h"
#include "shell/button_binding.h"
#include "shell/shell_scenes.h"
#include "understanding/anchors/anchors_next_steps.h"
#include "understanding/anchors/anchors_without_planes_example_manager.h"
#include "understanding/anchors/ar_hit_tester.h"
#include "understanding/common/ar_scene_base.h"

using namespace engine;

namespace Korvel::TORVExamples {

void BuildAnchorsScene(Scene& scene) {
  float w = static_cast<float>(scene.app().input().screen().width);
  // No planes are detected here, so the manager's taps ask for an estimated horizontal surface
  // instead.
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::None);
  // A primitive cube's origin is its centre; the manager raises each copy by half the template's y
  // scale, so no offset child is needed as in the hit-tester scene.
  GameObject* cube = MakeTemplatePrimitive(scene, "AnchorCube", static_cast<int>(PrimitiveType::Cube),
                                           {0.12f, 0.12f, 0.12f}, Color(0.95f, 0.55f, 0.15f), true);
  cube->AddComponent<ContactShadow>();
  shell::MakeText(scene, "Title", "Anchors without planes", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Tap the floor to place an anchor; tap a cube to remove it.", {40, 115, w - 80, 60}, 34);
  GameObject* count = shell::MakeText(scene, "AnchorDisplayText", "Anchors: 0", {40, 180, w * 0.5f, 60}, 44);
  // On a 1080-pixel-wide screen the count ends at 580 and the button runs from 594 to 1040,
  // leaving 40 pixels at the right.
  GameObject* clear = shell::MakeButton(scene, "ClearAnchorsButton", "Clear Anchors", {w * 0.55f, 170, w * 0.45f - 40, 90});

  auto* manager =
      scene.CreateObject("AnchorsWithoutPlanesExampleManager")->AddComponent<AnchorsWithoutPlanesExampleManager>();
  // Without the camera a tap is ignored, and without the template an added anchor gets no cube.
  manager->Camera = Ref<Camera>(base.camera);
  manager->_objectTemplate = Ref<GameObject>(cube);
  manager->AnchorDisplayText = Ref<Text>(count->GetComponent<Text>());
  shell::BindButton(scene, clear, [manager] { manager->ClearAnchors(); });
  ProvideAnchorsNextStep(scene, *manager, *base.session);
}

void BuildHitTesterScene(Scene& scene) {
  float w = static_cast<float>(scene.app().input().screen().width);
  // The tester hits existing planes, so horizontal detection has to be on for a tap to land.
  ARSceneBase base = BuildARSceneBase(scene, arplatform::PlaneDetection::Horizontal);
  scene.CreateObject("ARPlaneDisplay")->AddComponent<arplatform::ARPlaneDisplay>();
  // The copy goes where the tap hit the plane: the template's origin is the cube's bottom face,
  // so the cube stands on the surface instead of sinking half into it.
  GameObject* cube = scene.CreateTemplate("PlacedCube");
  GameObject* body = MakeTemplatePrimitive(scene, "PlacedCubeBody", static_cast<int>(PrimitiveType::Cube),
                                           {0.1f, 0.1f, 0.1f}, Color(0.3f, 0.7f, 1.0f), false);
  body->transform().SetParent(&cube->transform(), false);
  // Half of the body's 0.1 height, so a change of its size must change this too; set after
  // parenting because it counts from the template's origin.
  body->transform().localPosition({0, 0.05f, 0});
  cube->AddComponent<ContactShadow>();
  GameObject* cursor = MakeTemplatePrimitive(scene, "Cursor", static_cast<int>(PrimitiveType::Cylinder),
                                             {0.15f, 0.005f, 0.15f}, Color(1.0f, 1.0f, 1.0f, 0.8f), false);
  shell::MakeText(scene, "Title", "Hit testing", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Look around until planes appear, then tap one to place a cube.",
                  {40, 115, w - 80, 60}, 34);
  GameObject* clear = shell::MakeButton(scene, "ClearObjectsButton", "Clear Objects", {40, 180, w * 0.45f, 90});

  auto* tester = scene.CreateObject("ARHitTester")->AddComponent<ARHitTester>();
  tester->Camera = Ref<Camera>(base.camera);
  tester->PlacementObjectPf = Ref<GameObject>(cube);
  // A plane is hit only where it has been seen: a tap on the floor in front of the table lands on
  // the floor, not on the table top's plane carried on beyond the table.
  tester->HitTestType = arplatform::ARHitTestResultType::ExistingPlaneUsingExtent;
  auto* cursorRenderer = scene.CreateObject("ARCursorRenderer")->AddComponent<ARCursorRenderer>();
  cursorRenderer->Camera = Ref<Camera>(base.camera);
  cursorRenderer->CursorObject = Ref<GameObject>(cursor);
  // The raw pointer relies on the tester staying alive as long as the binding; both belong to this
  // scene.
  shell::BindButton(scene, clear, [tester] { tester->ClearObjects(); });
  ProvideHitTesterNextStep(scene, *tester, *base.session);
}

}  // namespace Korvel::TORVExamples
