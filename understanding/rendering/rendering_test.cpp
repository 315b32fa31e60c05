/*
 * Runs the custom rendering scene on the simulated device and checks it at three levels: the
 * demo's objects and labels, the values and keywords handed to the material, and the pixels of a
 * captured picture. RenderingFixture loads the scene and steps a few frames so that the AR session
 * already runs when a test begins. Only the last test asks for real pictures; the others run
 * without a bound graphics device. Each test has its own application, so no state passes between
 * them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "arplatform/ar_camera_background.h"
#include "arplatform/framerenderer/frame_renderer_service.h"
#include "arplatform/sim/simulated_device.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/test_graphics.h"
#include "engine/ui/ui_system.h"
#include "shell/scene_guidance.h"
#include "understanding/rendering/rendering_demo.h"
#include "understanding/rendering/rendering_scene.h"

using namespace engine;
using namespace arplatform;
using namespace Korvel::TORVExamples::Rendering;

namespace {

// Holds one application with the scene loaded. render stays null unless pictures were asked for,
// and Frames uses that to decide whether to request them.
struct RenderingFixture {
  std::unique_ptr<Application> app;
  RenderingDemo* demo = nullptr;
  RenderSystem* render = nullptr;
  bool pictures = false;

  explicit RenderingFixture(bool withPictures = false) : pictures(withPictures) {
    ApplicationSettings settings;
    settings.screenWidth = 180;
    settings.screenHeight = 320;
    app = std::make_unique<Application>(settings);
    app->Service<UISystem>();
    app->AddSceneToBuild("understanding/RenderingDemo.scene", BuildRenderingScene);
    app->LoadScene(0);
    auto& device = app->Service<sim::SimulatedDevice>();
    device.SetWorld(sim::World::Default());
    // With no loading delay, depth arrives within the few frames that the tests step.
    device.settings().awarenessLoadSeconds = 0.0f;
    if (pictures) {
      render = &app->Service<RenderSystem>();
      render->Bind(engine::testing::TestGraphics());
    }
    // These frames let the demo start and its session run; the tests rely on that when they call
    // StartRendering at once.
    Frames(3);
    demo = app->FindObjectOfType<RenderingDemo>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      // A picture is requested before each frame, so the latest one is there for CaptureScreen.
      if (render) render->RequestPicture();
      app->Frame(1.0f / 60.0f);
    }
  }
  // Looks the material up afresh on each call, because stopping and starting replaces the renderer
  // that owns it. Null means that rendering is stopped or no frame renderer was made.
  FrameRendererMaterial* material() {
    auto* r = demo->arRenderer() ? demo->arRenderer()->renderer() : nullptr;
    return r ? &r->material() : nullptr;
  }
};

TEST(RenderingDemo, TheDepthToggleBeforeStartOnlyFlipsTheFlagAndTheLabelAndTheFirstStartAppliesIt) {
  RenderingFixture f;
  // The label names what the next press will do, so switching depth on returns "Hide Depth".
  EXPECT_EQ(f.demo->ToggleDepthRendering(), "Hide Depth");
  EXPECT_EQ(f.demo->arRenderer(), nullptr);
  EXPECT_EQ(f.demo->arDepthRenderer(), nullptr);
  f.demo->StartRendering();
  ASSERT_NE(f.material(), nullptr) << "the session already runs, so the frame renderer is made at once";
  EXPECT_TRUE(f.material()->IsKeywordEnabled("DEPTH_DEBUG"));
  EXPECT_TRUE(f.material()->IsKeywordEnabled("DEPTH_ZWRITE"));
  EXPECT_EQ(f.demo->ToggleDepthRendering(), "Show Depth");
  EXPECT_TRUE(f.material()->enabledKeywords().empty()) << "both features go off as a pair";
  EXPECT_EQ(f.demo->ToggleDepthRendering(), "Hide Depth");
  EXPECT_EQ(f.material()->enabledKeywords().size(), 2u);
  // Starting the renderer also sets the application's frame pacing: 60 frames a second with
  // vertical sync off.
  EXPECT_EQ(f.app->time().targetFrameRate(), 60);
  EXPECT_EQ(f.app->time().vSyncCount(), 0);
}

TEST(RenderingDemo, TheNextStepGoesFromStartToDepthAndBackAfterStop) {
  RenderingFixture f;
  auto step = [&] { return f.app->Service<shell::SceneGuidance>().Read(); };
  // The stages share one fixture and run in order, each building on the state left by the one
  // before. The last shows that Stop drops the renderer but keeps the depth choice.
  struct Stage {
    std::function<void()> act;
    shell::StepTone tone;
    const char* says;
  } stages[] = {
      {[] {}, shell::StepTone::Act, "Click Start"},
      {[&] { f.demo->StartRendering(); }, shell::StepTone::Act, "Click Show Depth"},
      {[&] { f.demo->ToggleDepthRendering(); }, shell::StepTone::Done, "Depth on"},
      {[&] { f.demo->StopRendering(); }, shell::StepTone::Act, "Depth is set to come on: click Start"},
  };
  for (const Stage& s : stages) {
    s.act();
    f.Frames(1);
    EXPECT_EQ(step().tone, s.tone) << step().text;
    EXPECT_EQ(step().text.rfind(s.says, 0), 0u) << step().text;
  }
}

TEST(RenderingDemo, EachFrameHandsTheDepthToTheMaterialAndStopAndStartMakeNewObjects) {
  RenderingFixture f;
  f.demo->StartRendering();
  f.Frames(5);
  ARFrameRenderer* first = f.demo->arRenderer()->renderer();
  ASSERT_NE(first, nullptr);
  // Frame renderer updates are counted per object, which lets the last check of this test tell a
  // new renderer from the old one.
  EXPECT_GE(first->updates(), 5);
  TexturePtr texture = f.demo->arDepthRenderer()->depthTexture();
  ASSERT_NE(texture, nullptr) << "depth key frames arrive";
  EXPECT_EQ(texture->format(), TextureFormat::RFloat);
  EXPECT_EQ(texture->filterMode, FilterMode::Point);
  EXPECT_EQ(f.material()->GetTexture(ShaderPropertyBindings::DepthTexture), texture);
  // The fallback of -1 tells a property that was never set from one that was set to 0.
  EXPECT_EQ(f.material()->GetFloat(ShaderPropertyBindings::DepthScaleMin, -1), 0.0f);
  EXPECT_EQ(f.material()->GetFloat(ShaderPropertyBindings::DepthScaleMax, -1), 1.0f);
  EXPECT_FALSE(f.app->Service<ARCameraBackground>().enabled) << "the custom renderer draws the camera image";

  f.demo->StopRendering();
  EXPECT_EQ(f.demo->arRenderer(), nullptr);
  EXPECT_EQ(f.app->Service<FrameRendererService>().active(), nullptr);
  // Stopping must hand the camera image back to the platform's background, or nothing would draw
  // it.
  EXPECT_TRUE(f.app->Service<ARCameraBackground>().enabled);
  f.demo->StartRendering();
  f.Frames(5);
  EXPECT_NE(f.demo->arDepthRenderer()->depthTexture(), nullptr);
  EXPECT_NE(f.demo->arDepthRenderer()->depthTexture(), texture) << "a new depth texture";
  // The first renderer had at least 5 updates before the stop, so if it were still in use, 5 more
  // frames would take it to 10 or more.
  EXPECT_LE(f.demo->arRenderer()->renderer()->updates(), 5) << "a new frame renderer";
}

TEST(RenderingDemo, NonKeyFrameUpdatesChangeTheTransformAndLeaveTheTexture) {
  RenderingFixture f;
  f.demo->StartRendering();
  f.Frames(5);
  ARDepthRenderer* depth = f.demo->arDepthRenderer();
  TexturePtr texture = depth->depthTexture();
  ASSERT_NE(texture, nullptr);
  // A copy of the pixels, so that a write into the same texture object would show up in the
  // comparison below.
  const std::vector<float> before = texture->values();
  DepthBufferProcessor::StreamUpdate update;
  // Only the transform is filled in: an update that is not a key frame must not touch the depth
  // pixels.
  update.isKeyFrame = false;
  update.samplerTransform = Matrix4x4::Translate({0.25f, 0.5f, 0});
  depth->OnAwarenessStreamUpdated(update);
  EXPECT_EQ(depth->depthTransform(), update.samplerTransform);
  EXPECT_EQ(depth->depthTexture(), texture);
  EXPECT_EQ(texture->values(), before);
}

// The cube stands under the table; from above, the table top is between it and the camera.
TEST(RenderingDemo, DepthWritesHideTheCubeBehindTheTableAndTurningThemOffShowsIt) {
  RenderingFixture f(/*withPictures=*/true);
  auto& rig = f.app->Service<sim::SimulatedDevice>().cameraRig();
  rig.SetPose({{0, 1.5f, -0.6f}, 0, 0});
  // From 1.5 high the camera looks 1.05 down over 1.6 forward, about 33 degrees below the horizon,
  // which puts the table top in front of the cube.
  rig.LookAt({0, 0.45f, 1.0f});
  f.demo->StartRendering();
  f.Frames(6);
  Camera* camera = Camera::main(*f.app);
  const Vector3 cubeCentre(kCubeSessionPosition[0], kCubeSessionPosition[1], kCubeSessionPosition[2]);
  // Projected once and used for all three captures, so the camera must stay still from here on.
  const Vector3 onScreen = camera->WorldToScreenPoint(cubeCentre);
  auto cubeShown = [&] {
    const Texture2D shot = f.render->CaptureScreen();
    const Color c = shot.GetPixel(static_cast<int>(onScreen.x), static_cast<int>(onScreen.y));
    // The limits leave room for shading: the cube's colour (0.95, 0.3, 0.75) at 70 percent
    // brightness is about (0.67, 0.21, 0.53) and still passes.
    return c.r > 0.6f && c.b > 0.4f && c.g < 0.4f;  // the cube's magenta
  };
  // The cube must be seen first; otherwise its absence after the toggle would prove nothing about
  // depth.
  ASSERT_TRUE(cubeShown()) << "without depth writes the cube is drawn over the camera image";
  f.demo->ToggleDepthRendering();
  f.Frames(4);
  EXPECT_FALSE(cubeShown()) << "the table top's depth hides it";
  // Confirms that the custom renderer drew the pictures compared here, not the platform's own
  // background.
  EXPECT_GT(f.app->Service<FrameRendererService>().picturesDrawn(), 0);
  f.demo->ToggleDepthRendering();
  f.Frames(2);
  EXPECT_TRUE(cubeShown());
}

}  // namespace
