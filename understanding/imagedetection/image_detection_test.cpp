/*
 * Runs the whole image-detection scene on the simulated device and checks what the example manager
 * does with it: the image set built at start, the button labels, the planes placed for detected
 * posters and the errors for images it cannot make. The fixture loads the scene, lets it start
 * while the camera sees no poster, then records image anchors from the session's events. Tests aim
 * the camera at a poster, run frames until detection has had time to act, and look up the plane
 * through the recorded anchor.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "arplatform/ar_session_manager.h"
#include "arplatform/ar_test_support.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/ui_system.h"
#include "understanding/imagedetection/image_detection_example_manager.h"
#include "understanding/imagedetection/image_detection_scene.h"

using namespace engine;
using namespace arplatform;
using namespace Korvel::TORVExamples;

namespace {

struct ImageSceneFixture {
  // Declared first and so destroyed last: the subscriptions and the raw pointers below refer to
  // objects that live in it.
  Application app{ApplicationSettings{.tasks = arplatform::test::TestTasks()}};
  ImageDetectionExampleManager* manager = nullptr;
  ARImageDetectionManager* inspector = nullptr;
  ARImageDetectionManager* code = nullptr;
  std::vector<std::string> errors;
  std::map<std::string, std::shared_ptr<ARAnchor>> anchors;  // latest image anchor by image name
  Subscription logSub;
  SubscriptionSet sessionSubs;

  explicit ImageSceneFixture(std::function<void(Scene&)> adjust = nullptr) {
    app.Service<UISystem>();
    // `adjust` runs once the scene is built but before the manager's Start, so a test can spoil
    // the manager's inputs in time for Start to meet them.
    app.AddSceneToBuild("understanding/ImageDetection.scene", [adjust](Scene& scene) {
      BuildImageDetectionScene(scene);
      if (adjust) adjust(scene);
    });
    app.LoadScene(0);
    device().settings().awarenessLoadSeconds = 0.0f;
    // Subscribed before the first frame, so the errors that Start logs are collected.
    logSub = app.log().logMessageReceived().Subscribe([this](const std::string& m, const std::string&, LogType t) {
      if (t == LogType::Error || t == LogType::Exception) errors.push_back(m);
    });
    // The anchor handlers are attached only after these frames. A poster detected during them
    // would be missing from `anchors`.
    device().cameraRig().SetPose({{0, 1.4f, 0}, 0, 60});  // at the floor, no poster in view
    Frames(2);
    manager = app.FindObjectOfType<ImageDetectionExampleManager>();
    inspector = manager->_inspectorImageDetectionManager.get();
    code = manager->_codeImageDetectionManager.get();
    auto session = app.FindObjectOfType<ARSessionManager>()->session();
    auto note = [this](const ARSession::AnchorList& list) {
      // A picture found again replaces its earlier anchor under the same name. Removals are not
      // recorded, so an entry can outlive its anchor in the session.
      for (const auto& a : list)
        if (auto* image = dynamic_cast<ARImageAnchor*>(a.get())) anchors[image->referenceImage().name()] = a;
    };
    sessionSubs.Add(session->anchorsAdded().Subscribe(note));
    sessionSubs.Add(session->anchorsUpdated().Subscribe(note));
  }
  sim::SimulatedDevice& device() { return app.Service<sim::SimulatedDevice>(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.Frame(1.0f / 60);
  }
  void LookAt(const std::string& poster, float distance) {
    for (const auto& p : device().world().description().posters)
      if (p.name == poster) {
        // Straight out from the picture's front, which is its local −z; the zero angles are
        // replaced by the LookAt that follows.
        device().cameraRig().SetPose({p.position + p.rotation * Vector3::back() * distance, 0, 0});
        device().cameraRig().LookAt(p.position);
      }
  }
  std::string Label(const Ref<Button>& button) { return button->label()->text; }
  GameObject* Plane(const std::string& image) {
    // Null both when the picture was never detected and when its plane has gone, since the manager
    // is asked about the recorded anchor each time.
    auto it = anchors.find(image);
    return it == anchors.end() ? nullptr : manager->PlaneFor(it->second->identifier());
  }
};

TEST(ImageDetectionScene, StartWritesTheFilePathImageAndLabelsEachButtonWithItsAction) {
  ImageSceneFixture f;
  // The message is evaluated only when the check fails, so `front()` is not called on an empty
  // list.
  EXPECT_TRUE(f.errors.empty()) << f.errors.front();
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(f.app.temporaryCachePath()) / "filePathImage.jpg"));
  ASSERT_EQ(f.code->imageSet.size(), 2u);
  EXPECT_EQ(f.code->imageSet[0]->name(), "byteBufferImage") << "the byte buffer's image goes in first";
  EXPECT_EQ(f.code->imageSet[1]->name(), "filePathImage");
  // A label names what the next press does, so a manager or image that is on reads "Disable".
  EXPECT_EQ(f.Label(f.manager->_toggleYetiButton), "Disable Yeti Image");
  EXPECT_EQ(f.Label(f.manager->_toggleInspectorImageManagerButton), "Disable Inspector Created Manager");
  EXPECT_EQ(f.Label(f.manager->_toggleCodeImageManagerButton), "Disable Code Created Manager");
}

TEST(ImageDetectionScene, ManagerButtonsNeverLeaveBothOn) {
  ImageSceneFixture f;
  ASSERT_TRUE(f.inspector->featuresEnabled() && f.code->featuresEnabled()) << "the scene starts with both on";
  struct Press {
    void (ImageDetectionExampleManager::*button)();
    bool inspectorOn, codeOn;
  };
  // Each row starts from the state the row before it left. Switching a manager on switches the
  // other off, while switching one off leaves the other alone; that is how the fourth press
  // reaches both off.
  const Press presses[] = {
      {&ImageDetectionExampleManager::ToggleCodeImageManager, true, false},      // only the code manager goes off
      {&ImageDetectionExampleManager::ToggleCodeImageManager, false, true},      // it takes over from the inspector
      {&ImageDetectionExampleManager::ToggleInspectorImageManager, true, false},
      {&ImageDetectionExampleManager::ToggleInspectorImageManager, false, false},  // both off
      {&ImageDetectionExampleManager::ToggleCodeImageManager, false, true},
  };
  for (const Press& p : presses) {
    (f.manager->*p.button)();
    EXPECT_EQ(f.inspector->featuresEnabled(), p.inspectorOn);
    EXPECT_EQ(f.code->featuresEnabled(), p.codeOn);
    // Both labels are checked after every press, because a press can also change the manager whose
    // button was not touched.
    EXPECT_EQ(f.Label(f.manager->_toggleInspectorImageManagerButton),
              std::string(p.inspectorOn ? "Disable" : "Enable") + " Inspector Created Manager");
    EXPECT_EQ(f.Label(f.manager->_toggleCodeImageManagerButton),
              std::string(p.codeOn ? "Disable" : "Enable") + " Code Created Manager");
  }
}

TEST(ImageDetectionScene, EachPosterGetsAPlaneOfItsColourAndSizeThatFollowsItsAnchor) {
  ImageSceneFixture f;
  struct Expect {
    const char* poster;
    const char* image;
    Color color;
    float width;
    float distance;
  };
  // The widths are those the scene gives its reference images. The distances keep each poster
  // large enough to detect: by the side panel's limit of 0.25 m of width per metre, the 0.45 m
  // yeti picture may be at most 1.8 m away.
  const Expect expected[] = {
      {"crowd", "crowd", Color(0, 0, 1, 1), 0.8f, 1.6f},
      {"yeti", "byteBufferImage", Color(1, 0, 0, 1), 0.45f, 1.2f},
      {"mountains", "filePathImage", Color(0, 1, 0, 1), 0.9f, 1.6f},
  };
  for (const Expect& e : expected) {
    f.LookAt(e.poster, e.distance);
    f.Frames(30);
    GameObject* plane = f.Plane(e.image);
    ASSERT_NE(plane, nullptr) << e.image;
    EXPECT_EQ(plane->GetComponentInChildren<MeshRenderer>()->material().color, e.color) << e.image;
    const auto& anchor = static_cast<const ARImageAnchor&>(*f.anchors[e.image]);
    const Vector2 size = anchor.referenceImage().physicalSize();
    EXPECT_FLOAT_EQ(size.x, e.width);
    // The template is a thin cube lying in x and z, so the picture's width goes to x and its
    // height to z, while y stays the thickness.
    const Vector3 scale = plane->transform().localScale();
    EXPECT_FLOAT_EQ(scale.x, size.x) << e.image;
    EXPECT_FLOAT_EQ(scale.y, 0.01f) << "the template's own y scale stays";
    EXPECT_FLOAT_EQ(scale.z, size.y) << e.image;
    EXPECT_LT((plane->transform().position() - anchor.transform().GetPosition()).magnitude(), 1e-5f);
  }
  // One scene serves all three posters, so this also shows that a plane stays after the camera
  // turns to another poster.
  EXPECT_EQ(f.manager->detectedImageCount(), 3u);
  // Anchors of other kinds get no plane.
  auto session = f.app.FindObjectOfType<ARSessionManager>()->session();
  // A plain anchor raises the same session events as an image anchor, so the manager has to tell
  // the kinds apart.
  auto other = session->AddAnchor(Matrix4x4::Translate({0, -1, 1}));
  f.Frames(3);
  EXPECT_EQ(f.manager->PlaneFor(other->identifier()), nullptr);
  EXPECT_EQ(f.manager->detectedImageCount(), 3u);
  // A later sighting moves the plane with the refined anchor and keeps its size.
  f.LookAt("crowd", 1.9f);
  f.Frames(20);
  // The recorded anchor is refreshed by update events as well, so the plane is compared with the
  // latest pose and not the first one.
  GameObject* crowd = f.Plane("crowd");
  EXPECT_LT((crowd->transform().position() - f.anchors["crowd"]->transform().GetPosition()).magnitude(), 1e-5f);
  EXPECT_FLOAT_EQ(crowd->transform().localScale().y, 0.01f);
  // A name without a colour of its own gets opaque black.
  EXPECT_EQ(ImageDetectionExampleManager::ImageColor("somethingElse"), Color(0, 0, 0, 1));
}

TEST(ImageDetectionScene, TheYetiButtonTakesTheImageOutUntilPutBackAndItsPlaneGoesWithTheAnchor) {
  ImageSceneFixture f;
  f.LookAt("yeti", 1.2f);
  f.Frames(20);
  ASSERT_NE(f.Plane("byteBufferImage"), nullptr);
  // Copied now, because the map entry is replaced when the picture is found again.
  const Guid first = f.anchors["byteBufferImage"]->identifier();
  f.manager->ToggleYetiImage();
  EXPECT_EQ(f.Label(f.manager->_toggleYetiButton), "Enable Yeti Image");
  EXPECT_NE(f.manager->PlaneFor(first), nullptr) << "the plane stays until the anchor is reported removed";
  f.Frames(3);
  EXPECT_EQ(f.manager->PlaneFor(first), nullptr);
  // The camera still faces the poster, so only its absence from the set keeps it from being
  // detected.
  f.Frames(20);
  EXPECT_EQ(f.manager->detectedImageCount(), 0u) << "not looked for while out of the set";
  f.manager->ToggleYetiImage();
  EXPECT_EQ(f.Label(f.manager->_toggleYetiButton), "Disable Yeti Image");
  f.Frames(20);
  // The map would still hold the old anchor if nothing new had been found, so a different
  // identifier proves a fresh detection.
  EXPECT_NE(f.anchors["byteBufferImage"]->identifier(), first);
  EXPECT_NE(f.Plane("byteBufferImage"), nullptr) << "found again";
}

TEST(ImageDetectionScene, BadBytesABadSizeAndAnUnwritablePathAreNamedAndTheOtherImageStillWorks) {
  ImageSceneFixture f([](Scene& scene) {
    auto* m = scene.app().FindObjectOfType<ImageDetectionExampleManager>();
    m->_byteBufferImageBytes.resize(m->_byteBufferImageBytes.size() / 2);  // truncated
  });
  // Exactly one error: the bad image is reported once and the good one adds none.
  ASSERT_EQ(f.errors.size(), 1u);
  EXPECT_NE(f.errors[0].find("'byteBufferImage'"), std::string::npos) << f.errors[0];
  EXPECT_NE(f.errors[0].find("truncated"), std::string::npos) << f.errors[0];
  ASSERT_EQ(f.code->imageSet.size(), 1u);
  f.LookAt("yeti", 1.2f);
  f.Frames(20);
  EXPECT_EQ(f.Plane("byteBufferImage"), nullptr);
  f.LookAt("mountains", 1.6f);
  f.Frames(20);
  EXPECT_NE(f.Plane("filePathImage"), nullptr);

  ImageSceneFixture negative([](Scene& scene) {
    scene.app().FindObjectOfType<ImageDetectionExampleManager>()->_filePathImagePhysicalSize = -1.0f;
  });
  ASSERT_EQ(negative.errors.size(), 1u);
  EXPECT_NE(negative.errors[0].find("'filePathImage'"), std::string::npos) << negative.errors[0];
  EXPECT_NE(negative.errors[0].find("(it is -1)"), std::string::npos) << negative.errors[0];
  EXPECT_EQ(negative.code->imageSet.size(), 1u) << "the byte-buffer image is still looked for";

  // A folder where the file should go: the path is named, and the byte-buffer image still works.
  std::string blocked;
  // The builder runs inside the fixture's constructor, so `blocked` is filled in before the checks
  // below read it. Creating a folder under the file's own name makes the write fail.
  ImageSceneFixture unwritable([&blocked](Scene& scene) {
    blocked = (std::filesystem::path(scene.app().temporaryCachePath()) / "filePathImage.jpg").string();
    std::filesystem::create_directories(blocked);
  });
  ASSERT_EQ(unwritable.errors.size(), 1u);
  EXPECT_NE(unwritable.errors[0].find("'" + blocked + "'"), std::string::npos) << unwritable.errors[0];
  EXPECT_NE(unwritable.errors[0].find("it is a folder"), std::string::npos) << unwritable.errors[0];
  EXPECT_EQ(unwritable.code->imageSet.size(), 1u);
  // Takes away the folder put in the file's place, together with the rest of this cache folder.
  std::filesystem::remove_all(unwritable.app.temporaryCachePath());
}

}  // namespace
