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
#include "understanding/imagedetection/image_detection_next_step.h"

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

// The marker's look, multiplied by its image's colour: an opaque frame round the picture's edge
// and a light tint inside, so the detected picture shows through its marker.
TexturePtr MarkerTexture() {
  constexpr int kSize = 64, kFrame = 3;
  auto texture = std::make_shared<Texture2D>(kSize, kSize);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const bool frame = x < kFrame || y < kFrame || x >= kSize - kFrame || y >= kSize - kFrame;
      texture->SetPixel(x, y, Color(1, 1, 1, frame ? 1.0f : 0.22f));
    }
  texture->Apply();
  return texture;
}

}  // namespace

void BuildImageDetectionScene(Scene& scene) {
  const Screen& screen = scene.app().input().screen();
  const float w = static_cast<float>(screen.width), h = static_cast<float>(screen.height);
  const ARSceneBase base = BuildARSceneBase(scene, PlaneDetection::None);
  GameObject* plane = MakeTemplatePrimitive(scene, "ImagePlane", static_cast<int>(PrimitiveType::Cube),
                                            {1.0f, 0.01f, 1.0f}, Color::white(), false);
  // Unlit, so each plane shows its image's colour as it is; blended through the marker texture.
  auto material = Material::Unlit(Color::white(), MarkerTexture());
  material->transparent = true;
  plane->GetComponent<MeshRenderer>()->material(material);

  auto* inspector = scene.CreateObject("InspectorImageDetectionManager")->AddComponent<ARImageDetectionManager>();
  try {
    inspector->imageSet.push_back(
        ARReferenceImageFactory::Create("crowd", PictureFile("crowd.jpg"), 0.8f, ImageOrientation::Up));
  } catch (const std::exception& e) {
    scene.app().log().Error(e.what());
  }
  auto* code = scene.CreateObject("CodeImageDetectionManager")->AddComponent<ARImageDetectionManager>();

  shell::MakeText(scene, "Title", "Image detection", {40, 40, w - 80, 70}, 52);
  shell::MakeText(scene, "Hint", "Look at the posters on the walls.", {40, 115, w - 80, 60}, 34);
  // The buttons sit along the bottom edge, under the floor in view, so the posters on the walls
  // (the upper part of the picture when the phone is held up) stay clear of them.
  GameObject* yeti = shell::MakeButton(scene, "ToggleYetiButton", "Yeti", {40, h - 355, w - 80, 90}, 36);
  GameObject* inspectorButton =
      shell::MakeButton(scene, "ToggleInspectorImageManagerButton", "Inspector", {40, h - 250, w - 80, 90}, 36);
  GameObject* codeButton =
      shell::MakeButton(scene, "ToggleCodeImageManagerButton", "Code", {40, h - 145, w - 80, 90}, 36);

  auto* manager = scene.CreateObject("ImageDetectionExampleManager")->AddComponent<ImageDetectionExampleManager>();
  manager->_plane = Ref<GameObject>(plane);
  manager->_inspectorImageDetectionManager = Ref<ARImageDetectionManager>(inspector);
  manager->_codeImageDetectionManager = Ref<ARImageDetectionManager>(code);
  manager->_filePathImageBytes = PictureBytes(scene, "mountains.jpg");
  manager->_filePathImagePhysicalSize = 0.9f;
  manager->_byteBufferImageBytes = PictureBytes(scene, "yeti.jpg");
  manager->_byteBufferImagePhysicalSize = 0.45f;
  manager->_toggleYetiButton = Ref<Button>(yeti->GetComponent<Button>());
  manager->_toggleInspectorImageManagerButton = Ref<Button>(inspectorButton->GetComponent<Button>());
  manager->_toggleCodeImageManagerButton = Ref<Button>(codeButton->GetComponent<Button>());
  ProvideImageDetectionNextStep(scene, *manager, *base.session,
                                {{"crowd", "crowd.jpg"}, {"byteBufferImage", "yeti.jpg"}, {"filePathImage", "mountains.jpg"}});
}

}  // namespace Korvel::TORVExamples
