/*
 * Assembles the image-detection scene: a template plane, two image detection managers, texts,
 * three buttons and the example manager that ties them together. The inspector manager's reference
 * image is made here from a file, while the code manager starts with an empty set. The example
 * manager is handed the pictures and physical sizes from which that set is filled once the scene
 * runs.
 */
#include "understanding/imagedetection/image_detection_scene.h"

#include <filesystem>

#include "arplatform/imagedetection/ar_image_detection_manager.h"
#include "arplatform/sim/world.h"
#include "engine/core/text_file.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "shell/shell_scenes.h"
#include "understanding/common/ar_scene_base.h"
#include "understanding/imagedetection/image_detection_example_manager.h"

using namespace engine;
using namespace arplatform;

namespace Korvel::TORVExamples {

namespace {

// The environment's file name is swapped for an images folder: dir/room.json and crowd.jpg give
// dir/images/crowd.jpg.
std::string PictureFile(const std::string& file) {
  return (std::filesystem::path(sim::World::DefaultEnvironmentPath()).parent_path() / "images" / file).string();
}

// The bytes of a picture shipped with the room; empty (the manager then reports the image it
// cannot make) when the file cannot be read.
std::vector<uint8_t> PictureBytes(Scene& scene, const std::string& file) {
  try {
    const std::string text = ReadTextFile(PictureFile(file), 16u << 20);
    // A std::string carries its length, so zero bytes in the picture do not end the copy early.
    return {text.begin(), text.end()};
  } catch (const std::exception& e) {
    scene.app().log().Error(e.what());
    return {};
  }
}

}  // namespace

void BuildImageDetectionScene(Scene& scene) {
  const float w = static_cast<float>(scene.app().input().screen().width);
  BuildARSceneBase(scene, PlaneDetection::None);
  // One unit wide and deep, so a copy whose x and z scale are set to an image's physical size
  // covers that image; the 0.01 thickness is kept by the copies.
  GameObject* plane = MakeTemplatePrimitive(scene, "ImagePlane", static_cast<int>(PrimitiveType::Cube),
                                            {1.0f, 0.01f, 1.0f}, Color::white(), false);
  // Unlit, so each plane shows its image's colour as it is.
  plane->GetComponent<MeshRenderer>()->material(Material::Unlit());

  auto* inspector = scene.CreateObject("InspectorImageDetectionManager")->AddComponent<ARImageDetectionManager>();
  // A picture that cannot be used is logged and leaves this set empty; the rest of the scene is
  // still built.
  try {
    inspector->imageSet.push_back(
        ARReferenceImageFactory::Create("crowd", PictureFile("crowd.jpg"), 0.8f, ImageOrientation::Up));
  } catch (const std::exception& e) {
    scene.app().log().Error(e.what());
  }
  auto* code = scene.CreateObject("CodeImageDetectionManager")->AddComponent<ARImageDetectionManager>();

  shell::MakeText(scene, "Title", "Image detection", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Look at the posters on the walls.", {40, 115, w - 80, 60}, 34);
  // The buttons are 90 high and start 105 apart (190, 295, 400), which leaves gaps of 15.
  GameObject* yeti = shell::MakeButton(scene, "ToggleYetiButton", "Yeti", {40, 190, w - 80, 90}, 36);
  GameObject* inspectorButton =
      shell::MakeButton(scene, "ToggleInspectorImageManagerButton", "Inspector", {40, 295, w - 80, 90}, 36);
  GameObject* codeButton = shell::MakeButton(scene, "ToggleCodeImageManagerButton", "Code", {40, 400, w - 80, 90}, 36);

  auto* manager = scene.CreateObject("ImageDetectionExampleManager")->AddComponent<ImageDetectionExampleManager>();
  manager->_plane = Ref<GameObject>(plane);
  manager->_inspectorImageDetectionManager = Ref<ARImageDetectionManager>(inspector);
  manager->_codeImageDetectionManager = Ref<ARImageDetectionManager>(code);
  // The fields are filled after AddComponent but before the manager starts, so it finds them
  // complete.
  manager->_filePathImageBytes = PictureBytes(scene, "mountains.jpg");
  manager->_filePathImagePhysicalSize = 0.9f;
  manager->_byteBufferImageBytes = PictureBytes(scene, "yeti.jpg");
  manager->_byteBufferImagePhysicalSize = 0.45f;
  manager->_toggleYetiButton = Ref<Button>(yeti->GetComponent<Button>());
  manager->_toggleInspectorImageManagerButton = Ref<Button>(inspectorButton->GetComponent<Button>());
  manager->_toggleCodeImageManagerButton = Ref<Button>(codeButton->GetComponent<Button>());
}

}  // namespace Korvel::TORVExamples
