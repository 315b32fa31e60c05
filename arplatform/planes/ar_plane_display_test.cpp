/*
 * Checks the plane display against a simulated device: that the objects follow the session's
 * planes, that disabling removes them and enabling brings them back, and that the fill shows in a
 * rendered picture. The first two tests compare scene objects with anchors after running frames,
 * while the last builds its own application with a graphics context and compares one pixel with
 * and without the display.
 */
#include "arplatform/planes/ar_plane_display.h"

#include <gtest/gtest.h>

#include "arplatform/ar_anchor.h"
#include "arplatform/ar_camera_background.h"
#include "arplatform/ar_camera_driver.h"
#include "arplatform/ar_test_support.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/test_graphics.h"
#include "engine/render/mesh_filter.h"

namespace arplatform {
namespace {

using engine::Vector3;
using test::ARDevice;

// The plane anchors of a session that are still there.
std::vector<const ARPlaneAnchor*> Planes(const ARSession& session) {
  // Applies the same filter as the display's Sync, so the count can be compared with
  // planeObjectCount directly.
  std::vector<const ARPlaneAnchor*> planes;
  for (const auto& a : session.anchors())
    if (auto* p = dynamic_cast<const ARPlaneAnchor*>(a.get()); p && !p->removed()) planes.push_back(p);
  return planes;
}

// The shown rectangle's size in the plane's frame.
Vector3 ShownSize(engine::GameObject& object) {
  Vector3 min, max;
  // Bounds are in the mesh's own space, so the object's pose does not affect the size. The outline
  // stays inside the fill's rectangle, so width and depth equal the extent.
  object.GetComponent<engine::MeshFilter>()->sharedMesh->GetBounds(min, max);
  return {max.x - min.x, 0.0f, max.z - min.z};
}

TEST(ARPlaneDisplay, EachPlaneIsShownAtItsPoseAndGrowsWithIt) {
  ARDevice d;
  auto* display = d.app->CreateObject("Planes")->AddComponent<ARPlaneDisplay>();
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 70.0f);
  auto session = d.RunSession({.planeDetection = PlaneDetection::Horizontal});
  d.Frames(10);
  auto planes = Planes(*session);
  ASSERT_FALSE(planes.empty());
  EXPECT_EQ(display->planeObjectCount(), static_cast<int>(planes.size()));
  // The pointer is used again after further frames, so the test relies on the session keeping this
  // anchor and updating it in place.
  const ARPlaneAnchor* floor = planes[0];
  engine::GameObject* shown = d.app->Find("Plane " + floor->identifier().ToString());
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->transform().parent(), &display->planeRoot()->transform());
  EXPECT_LT(Vector3::Distance(shown->transform().position(), floor->transform().GetPosition()), 1e-4f);
  Vector3 first = ShownSize(*shown);
  EXPECT_NEAR(first.x, floor->extent().x, 1e-4f);
  EXPECT_NEAR(first.z, floor->extent().z, 1e-4f);

  // The device stays at the same point and only its angles change, so the growth comes from seeing
  // more of the floor.
  d.Pose({0.0f, 1.4f, -1.5f}, 60.0f, 60.0f);
  d.Frames(10);
  d.Pose({0.0f, 1.4f, -1.5f}, -60.0f, 60.0f);
  d.Frames(10);
  Vector3 grown = ShownSize(*shown);
  // Area is compared because growth may fall on either axis; a plane of 1 by 1 would have to
  // exceed 1.5 square metres.
  EXPECT_GT(grown.x * grown.z, first.x * first.z * 1.5f) << "the outline grows with the plane";
  EXPECT_NEAR(grown.x, floor->extent().x, 1e-4f);
  EXPECT_LT(Vector3::Distance(shown->transform().position(), floor->transform().GetPosition()), 1e-4f);
}

TEST(ARPlaneDisplay, DisablingRemovesEveryPlaneObject) {
  ARDevice d;
  auto* display = d.app->CreateObject("Planes")->AddComponent<ARPlaneDisplay>();
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 70.0f);
  auto session = d.RunSession({.planeDetection = PlaneDetection::Horizontal});
  d.Frames(10);
  // Stops the test before the first plane is indexed below.
  ASSERT_GT(display->planeObjectCount(), 0);
  const std::string name = "Plane " + Planes(*session)[0]->identifier().ToString();
  display->enabled(false);
  // The display empties its map at once, but the objects leave the scene at the end of a frame, so
  // Find needs this frame first.
  d.Frames(1);
  EXPECT_EQ(display->planeObjectCount(), 0);
  EXPECT_EQ(d.app->Find(name), nullptr);
  EXPECT_EQ(d.app->Find("ARPlaneRoot"), nullptr);
  // The session kept running, so its existing anchors are enough to make the objects again.
  display->enabled(true);
  d.Frames(2);
  EXPECT_EQ(display->planeObjectCount(), static_cast<int>(Planes(*session).size())) << "shown again";
}

TEST(ARPlaneDisplay, TheFloorPlaneTintsThePicture) {
  engine::ApplicationSettings settings;
  settings.screenWidth = 90;
  settings.screenHeight = 160;
  engine::Application app(settings);
  ARPlaneDisplay* display = nullptr;
  // The display pointer is captured by reference and stays null until this function builds the
  // scene.
  app.AddSceneToBuild("Planes.scene", [&display](engine::Scene& scene) {
    engine::GameObject* camera = scene.CreateObject("AR Camera");
    camera->tag = "MainCamera";
    camera->AddComponent<engine::Camera>();
    camera->AddComponent<ARCameraDriver>();
    display = scene.CreateObject("Planes")->AddComponent<ARPlaneDisplay>();
  });
  app.LoadScene(0);
  auto& device = app.Service<sim::SimulatedDevice>();
  device.SetWorld(sim::World::Default());
  device.settings().awarenessLoadSeconds = 0.0f;
  device.cameraRig().SetPose({{0.0f, 1.4f, -1.5f}, 0.0f, 70.0f});
  auto& render = app.Service<engine::RenderSystem>();
  render.Bind(engine::testing::TestGraphics());
  app.Service<ARCameraBackground>();
  app.Frame(0.0f);
  auto session = app.Service<ARSessionFactory>().Create();
  session->Run({.planeDetection = PlaneDetection::Horizontal});
  auto centre = [&] {
    // The picture is requested before the frame that should draw it, and the capture then reads
    // pixel (45, 80), the middle of the 90 by 160 screen.
    render.RequestPicture();
    app.Frame(test::kFrame);
    engine::Color c(0, 0, 0);
    app.RunAsCurrent([&] { c = render.CaptureScreen().GetPixel(45, 80); });
    return c;
  };
  // These frames give plane detection time to work; their colours are not used, and the assertion
  // below confirms that a plane came.
  for (int i = 0; i < 10; ++i) centre();
  ASSERT_GT(display->planeObjectCount(), 0);
  engine::Color tinted = centre();
  display->enabled(false);
  centre();  // the plane objects go at the end of this frame
  engine::Color bare = centre();
  // Under plain alpha blending the fill's 0.18 turns a blue of 0.5 into 0.5 * 0.82 + 0.18 = 0.59,
  // a rise of 0.09.
  EXPECT_GT(tinted.b - bare.b, 0.05f) << "the translucent fill shows over the floor";
  // The same blend keeps 0.82 of the floor's red and adds some of its own, so the result stays
  // above 0.8 of the bare value.
  EXPECT_GT(tinted.r, bare.r * 0.8f) << "and the floor still shows through";
  session->Dispose();
}

}  // namespace
}  // namespace arplatform
