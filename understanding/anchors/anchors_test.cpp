/*
 * Runs the anchors scene on a simulated device and checks the manager's counts of anchors and
 * placed objects. The fixture loads the scene, sets the camera pose, starts collecting warnings
 * and runs 60 frames; each test then acts through a tap or the session itself and compares the
 * counts and warnings.
 */
#include <gtest/gtest.h>

#include "arplatform/ar_session_manager.h"
#include "arplatform/sim/simulated_device.h"
#include "engine/physics/box_collider.h"
#include "engine/ui/ui_system.h"
#include "understanding/anchors/anchors_scenes.h"
#include "understanding/anchors/anchors_without_planes_example_manager.h"

using namespace engine;
using namespace Korvel::TORVExamples;

namespace {

struct AnchorsFixture {
  Application app;
  AnchorsWithoutPlanesExampleManager* manager = nullptr;
  std::vector<std::string> warnings;
  // Declared last, so it is destroyed first and the listener, which captures this, cannot run
  // after the warnings list is gone.
  Subscription sub;
  AnchorsFixture() {
    app.Service<UISystem>();
    app.AddSceneToBuild("understanding/AnchorsWithoutPlanes.scene", BuildAnchorsScene);
    app.LoadScene(0);
    auto& device = app.Service<arplatform::sim::SimulatedDevice>();
    device.world();
    device.cameraRig().SetPose({{0, 1.4f, -2.0f}, 0, 50});
    sub = app.log().logMessageReceived().Subscribe([this](const std::string& m, const std::string&, LogType t) {
      if (t == LogType::Warning) warnings.push_back(m);
    });
    // One simulated second for the scene to start before the manager is looked up.
    Frames(60);
    manager = app.FindObjectOfType<AnchorsWithoutPlanesExampleManager>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) app.Frame(1.0f / 60);
  }
  void Tap(Vector2 topLeft) {
    app.input().QueueTouchDown(0, topLeft);
    // A frame between press and release makes them arrive as separate steps of one tap.
    Frames(1);
    app.input().QueueTouchUp(0, topLeft);
    Frames(2);
  }
};

}  // namespace

TEST(AnchorsWithoutPlanes, ATapThroughAnUnrelatedObjectStillPlaces) {
  AnchorsFixture f;
  // A box with a collider but no anchor attachment, right in front of the camera.
  GameObject* box = f.app.CreateObject("Unrelated");
  box->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
  Camera* camera = f.manager->Camera.get();
  // The box's corners lie about 0.43 from its centre, so at a distance of 0.6 the camera is
  // outside it whatever the rotation.
  box->transform().position(camera->transform().position() + camera->transform().forward() * 0.6f);
  f.Frames(2);
  f.Tap({540, 960});
  EXPECT_EQ(f.manager->addedAnchorCount(), 1u);
  EXPECT_EQ(f.manager->placedObjectCount(), 1u);
  EXPECT_TRUE(f.warnings.empty());
}

TEST(AnchorsWithoutPlanes, AnchorsAddedElsewhereGetAWarningAndNoObject) {
  AnchorsFixture f;
  // Another component of the scene adds an anchor to the same session.
  auto* session = f.app.FindObjectOfType<arplatform::ARSessionManager>()->session().get();
  ASSERT_NE(session, nullptr);
  // Goes straight to the session, so the manager has no record of adding this anchor.
  auto anchor = session->AddAnchor(Matrix4x4::Translate({0, -1.4f, 1.0f}));
  f.Frames(2);
  ASSERT_EQ(f.warnings.size(), 1u);
  EXPECT_EQ(f.warnings[0], "Found anchor (id: " + anchor->identifier().ToString() +
                               ") not added by this class. This should not happen.");
  EXPECT_EQ(f.manager->placedObjectCount(), 0u);
}
