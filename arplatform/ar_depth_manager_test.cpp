/*
 * Tests the depth manager in two ways: its events and feature requests on a simulated device, and
 * its effect on pixels drawn through a real graphics context. The pixel tests share a fixture with
 * a wall 2 m ahead and a red cube, and read the colour at the screen's centre. They change one
 * setting or position at a time, run two frames and compare that colour.
 */
#include "arplatform/ar_depth_manager.h"

#include <gtest/gtest.h>

#include "arplatform/ar_camera_background.h"
#include "arplatform/ar_camera_driver.h"
#include "arplatform/ar_test_support.h"
#include "engine/render/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/primitive_meshes.h"
#include "engine/render/render_system.h"
#include "engine/render/test_graphics.h"

namespace arplatform {
namespace {

using engine::Vector3;
using test::ARDevice;

// Follows one manager through enabling, disabling and enabling again within a single session,
// counting how often each event is raised.
TEST(ARDepthManager, TellsOfTheFirstBufferOnceAndLetsDepthGoWhenDisabled) {
  ARDevice d;
  d.Pose({0.0f, 1.4f, -1.0f}, 180.0f, 0.0f);
  auto* manager = d.app->CreateObject("Depth")->AddComponent<ARDepthManager>();
  int first = 0, updated = 0;
  auto f = manager->depthBufferInitialized().Subscribe([&](const DepthBuffer&) { ++first; });
  auto u = manager->depthBufferUpdated().Subscribe([&](const DepthBuffer&) { ++updated; });
  auto session = d.RunSession();
  d.Frames(30);
  EXPECT_EQ(first, 1);
  EXPECT_GE(updated, 9) << "20 depth buffers a second by default";
  EXPECT_NEAR(manager->depthBufferProcessor().GetDistance(540, 960), 2.0f, 0.01f);
  engine::TexturePtr aligned;
  manager->CopyToAlignedTextureRFloat(aligned, engine::ScreenOrientation::Portrait);
  ASSERT_NE(aligned, nullptr);

  manager->DisableFeatures();
  d.Frames(2);
  EXPECT_FALSE(session->currentFrame()->hasDepth());
  // Disabling clears the processor too, so no old depth can be read while the manager is off.
  EXPECT_EQ(manager->depthBufferProcessor().buffer(), nullptr);
  manager->EnableFeatures();
  d.Frames(5);
  EXPECT_TRUE(session->currentFrame()->hasDepth());
  // The manager remembers across disabling that it has had a buffer, so later buffers raise only
  // the updated event.
  EXPECT_EQ(first, 1) << "the first buffer is told once";
}

// A small screen drawn on the process's headless OpenGL context: the camera image as the
// background and, with occlusion on, real surfaces hiding virtual ones.
class Compositing : public ::testing::Test {
 protected:
  // The world, the pose and the graphics context are in place before the session is created and
  // run, so its first frames already see the wall and can be drawn.
  void SetUp() override {
    engine::ApplicationSettings settings;
    settings.screenWidth = 90;
    settings.screenHeight = 160;
    app = std::make_unique<engine::Application>(settings);
    app->AddSceneToBuild("Compositing.scene", [this](engine::Scene& scene) {
      engine::GameObject* camera = scene.CreateObject("AR Camera");
      camera->tag = "MainCamera";
      camera->AddComponent<engine::Camera>();
      camera->AddComponent<ARCameraDriver>();
      depth = scene.CreateObject("Depth")->AddComponent<ARDepthManager>();
      // A red cube 4 m ahead of where the session starts, behind the wall 2 m ahead.
      cube = engine::CreatePrimitive(scene, engine::PrimitiveType::Cube);
      cube->transform().position({0, 0, 4});
      cube->GetComponent<engine::MeshRenderer>()->material(engine::Material::Unlit(engine::Color::red()));
    });
    app->LoadScene(0);
    auto& device = app->Service<sim::SimulatedDevice>();
    device.SetWorld(sim::World::Default());
    device.settings().awarenessLoadSeconds = 0.0f;
    device.cameraRig().SetPose({{0.0f, 1.4f, -1.0f}, 180.0f, 0.0f});
    render = &app->Service<engine::RenderSystem>();
    render->Bind(engine::testing::TestGraphics());
    app->Service<ARCameraBackground>();
    app->Frame(0.0f);
    session = app->Service<ARSessionFactory>().Create();
    session->Run({});
    // Ten frames of 1/60 s last about 0.17 s. At 20 depth buffers a second, one is due every 0.05
    // s, so depth should be there when a test begins.
    Frames(10);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // A picture is requested anew for each frame; when none is wanted, both the camera
      // background and the occlusion step return early.
      render->RequestPicture();
      app->Frame(1.0f / 60.0f);
    }
  }
  // The middle of the 90 by 160 screen, where the cube lies straight ahead of the camera.
  engine::Color Centre() { return render->CaptureScreen().GetPixel(45, 80); }

  std::unique_ptr<engine::Application> app;
  engine::RenderSystem* render = nullptr;
  ARDepthManager* depth = nullptr;
  engine::GameObject* cube = nullptr;
  std::shared_ptr<ARSession> session;
};

TEST_F(Compositing, RealSurfacesHideVirtualObjectsBehindThemWhileOcclusionIsOn) {
  EXPECT_GT(app->Service<ARCameraBackground>().imagesRendered(), 0);
  // With occlusion off the cube shows although it stands behind the wall, which proves that it is
  // the depth that hides it later.
  depth->occlusionTechnique = OcclusionTechnique::None;
  cube->SetActive(false);
  Frames(2);
  engine::Color wall = Centre();
  EXPECT_GT(wall.g, 0.2f) << "the camera image shows the wall";
  cube->SetActive(true);
  Frames(2);
  engine::Color shown = Centre();
  EXPECT_GT(shown.r, 0.9f);
  EXPECT_LT(shown.g, 0.1f) << "the cube is drawn over the camera image";

  depth->occlusionTechnique = OcclusionTechnique::Automatic;
  Frames(2);
  engine::Color hidden = Centre();
  // The tolerance leaves room for the sensor noise, whose seed changes with every frame.
  EXPECT_NEAR(hidden.r, wall.r, 0.02f) << "the wall hides the cube";
  EXPECT_NEAR(hidden.g, wall.g, 0.02f);

  // Moved in front of the wall, the cube shows again.
  cube->transform().position({0, 0, 1.2f});
  // The front face is now at 1.2 - 0.5 = 0.7 m, well before the wall at 2 m.
  Frames(2);
  EXPECT_GT(Centre().r, 0.9f);
}

TEST_F(Compositing, ContentLaidOnARealSurfaceIsNotHiddenByIt) {
  depth->occlusionTechnique = OcclusionTechnique::Automatic;
  // The cube's front face on the wall 2 m ahead, as a poster or a mesh block would lie.
  cube->transform().position({0, 0, 2.5f});
  Frames(2);
  engine::Color onWall = Centre();
  EXPECT_GT(onWall.r, 0.9f);
  EXPECT_LT(onWall.g, 0.1f);
  // A little further in, it is behind the wall and hidden.
  cube->transform().position({0, 0, 2.7f});
  // The front face is now at 2.7 - 0.5 = 2.2 m, beyond the 2.09 m limit.
  Frames(2);
  EXPECT_LT(Centre().r, 0.9f);
}

TEST_F(Compositing, TheDebugViewShowsDepthInsteadOfTheCameraImage) {
  depth->occlusionTechnique = OcclusionTechnique::None;
  // With occlusion off, the cube would cover the centre in both views and hide the change of
  // background.
  cube->SetActive(false);
  Frames(2);
  engine::Color camera = Centre();
  depth->ToggleDebugVisualization(true);
  Frames(2);
  EXPECT_TRUE(app->Service<ARCameraBackground>().showingDebugImage());
  engine::Color debug = Centre();
  // The differences of the three channels are added up, so the test does not depend on which
  // colour the depth maps to.
  EXPECT_GT(std::fabs(debug.r - camera.r) + std::fabs(debug.g - camera.g) + std::fabs(debug.b - camera.b), 0.2f);
  depth->ToggleDebugVisualization(false);
  Frames(2);
  // The image is dropped as soon as the view is switched off; the frames before this line let the
  // camera image be drawn again for the comparison below.
  EXPECT_FALSE(app->Service<ARCameraBackground>().showingDebugImage());
  engine::Color back = Centre();
  EXPECT_NEAR(back.g, camera.g, 0.02f);
}

}  // namespace
}  // namespace arplatform
