/*
 * Tests both depth scenes as built by their real builders, inside a simulated room with a floor, a
 * table and a sofa. Each test makes a fixture, runs frames, acts through the managers, buttons,
 * slider or touches, and then reads labels, component state or captured pixels. Depth arrives some
 * frames after the start, so tests that need a buffer run about 30 frames first. Expected surface
 * points are asked from the depth processor itself, while slider distances are checked against
 * fixed numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/format.h"
#include "engine/render/mesh_renderer.h"

#include "shell/scene_guidance.h"
#include "understanding/common/scene_fixture.h"
#include "understanding/depth/depth_example_manager.h"
#include "understanding/depth/depth_legend.h"
#include "understanding/depth/depth_mesh_occlusion_example_manager.h"
#include "understanding/depth/depth_point_cloud.h"
#include "understanding/depth/depth_scenes.h"

using namespace engine;
using namespace Korvel::TORVExamples;
using arplatform::InterpolationMode;
using arplatform::OcclusionTechnique;

namespace {

// The depth sample, the camera looking down at the floor in front of the table.
struct DepthSample : test::SceneFixture {
  DepthExampleManager* manager;
  arplatform::ARDepthManager* depth;
  // A longer load time holds back the first depth buffer: with 0.3 there is still none after 10
  // frames, but there is one after 40. Tests of the waiting state pass it; the others keep zero.
  explicit DepthSample(float loadSeconds = 0.0f) : SceneFixture(BuildDepthScene, {0, 1.4f, -1.0f}, 0, 45, loadSeconds) {
    manager = Find<DepthExampleManager>();
    depth = Find<arplatform::ARDepthManager>();
  }
  GameObject* toggles() { return manager->_toggles.get(); }
  std::string Label(const Ref<Text>& text) { return text->text; }
};

TEST(DepthExample, TheButtonsAppearWithTheFirstDepthBuffer) {
  DepthSample f(0.3f);
  f.Frames(10);
  ASSERT_NE(f.toggles(), nullptr);
  EXPECT_EQ(f.depth->depthBufferProcessor().buffer(), nullptr);
  // The buttons exist from the start and are merely inactive, so the manager can hold references
  // to their labels before depth arrives.
  EXPECT_FALSE(f.toggles()->activeSelf());
  f.Frames(30);
  ASSERT_NE(f.depth->depthBufferProcessor().buffer(), nullptr);
  EXPECT_TRUE(f.toggles()->activeSelf());
}

TEST(DepthExample, TheOcclusionButtonCyclesNoneDepthBufferScreenSpaceMesh) {
  DepthSample f;
  f.Frames(2);
  // The scene starts on Automatic, which is not part of the cycle, so the test enters the cycle by
  // hand.
  f.depth->occlusionTechnique = OcclusionTechnique::None;
  // The fourth entry repeats the first to show that the cycle wraps round after None.
  const char* expected[] = {"DepthBuffer", "ScreenSpaceMesh", "None", "DepthBuffer"};
  for (const char* name : expected) {
    f.manager->ToggleOcclusion();
    EXPECT_EQ(arplatform::ToString(f.depth->occlusionTechnique), std::string(name));
    EXPECT_EQ(f.Label(f.manager->_toggleOcclusionButtonText), std::string("Occlusion:\n") + name);
  }
  f.depth->occlusionTechnique = OcclusionTechnique::Automatic;
  f.manager->ToggleOcclusion();
  EXPECT_EQ(f.depth->occlusionTechnique, OcclusionTechnique::None) << "automatic goes to none";
}

TEST(DepthExample, TheInterpolationButtonCyclesNoneBalancedSmooth) {
  DepthSample f;
  auto& processor = f.depth->depthBufferProcessor();
  // The scene starts on Balanced; starting from None lets the list below run through the cycle in
  // order and then wrap.
  processor.interpolationMode(InterpolationMode::None);
  for (const char* name : {"Balanced", "Smooth", "None", "Balanced"}) {
    f.manager->ToggleInterpolation();
    EXPECT_EQ(arplatform::ToString(processor.interpolationMode()), std::string(name));
    EXPECT_EQ(f.Label(f.manager->_toggleInterpolationButtonText), std::string("Interpolation:\n") + name);
  }
}

// Calls the manager directly, so this covers its labels and the debug view setting; whether
// markers are drawn is tested through the scene's button below.
TEST(DepthExample, ViewAndPointCloudButtonsSwitchTheirLabels) {
  DepthSample f;
  f.Frames(30);
  f.manager->ToggleShowDepth();
  EXPECT_EQ(f.Label(f.manager->_toggleViewButtonText), "Show Camera");
  EXPECT_TRUE(f.depth->debugVisualization());
  f.manager->ToggleShowDepth();
  EXPECT_EQ(f.Label(f.manager->_toggleViewButtonText), "Show Depth");
  EXPECT_FALSE(f.depth->debugVisualization());

  f.manager->ToggleShowPointCloud();
  EXPECT_EQ(f.Label(f.manager->_togglePointCloudButtonText), "Hide Point Cloud");
  f.manager->ToggleShowPointCloud();
  EXPECT_EQ(f.Label(f.manager->_togglePointCloudButtonText), "Show Current Point Cloud");
}

TEST(DepthExample, ThePointCloudButtonOfTheSceneShowsMarkersOfTheLatestBuffer) {
  DepthSample f;
  f.Frames(30);
  auto* cloud = f.Find<DepthPointCloud>();
  ASSERT_NE(cloud, nullptr);
  EXPECT_FALSE(cloud->visible());
  f.app.input().QueueTouchDown(0, {0, 0});  // keeps the pointer off the buttons' concern
  f.app.input().QueueTouchUp(0, {0, 0});
  Button* button = f.Object("TogglePointCloudButton")->GetComponent<Button>();
  // Pressed through onClick because the scene's handler is what passes the manager's flag on to
  // the cloud.
  button->onClick.Invoke();
  f.Frames(5);
  EXPECT_TRUE(cloud->visible());
  // One marker stands for a block of 8 × 8 pixels, so this asks for more than 100 blocks with a
  // depth in range.
  EXPECT_GT(cloud->pointCount(), 100);
  button->onClick.Invoke();
  // No frame runs in between: hiding takes effect within the press.
  EXPECT_FALSE(cloud->visible());
}

// The point-cloud button reads "Hide Point Cloud" exactly while markers are drawn, through
// presses and depth switched off (the last cloud stays) and on again.
TEST(DepthExample, ThePointCloudLabelMatchesWhatIsDrawn) {
  DepthSample f;
  f.Frames(30);
  auto* cloud = f.Find<DepthPointCloud>();
  auto* renderer = cloud->gameObject().GetComponent<MeshRenderer>();
  Button* button = f.Object("TogglePointCloudButton")->GetComponent<Button>();
  auto agree = [&](const char* when) {
    // Both parts are needed: a hidden cloud keeps its old count, and an enabled renderer with no
    // markers draws nothing.
    const bool drawn = renderer->enabled() && cloud->pointCount() > 0;
    EXPECT_EQ(f.Label(f.manager->_togglePointCloudButtonText) == "Hide Point Cloud", drawn) << when;
  };
  // At the start both sides are false: the label offers to show the cloud and the renderer is off.
  agree("at the start");
  button->onClick.Invoke();
  agree("shown");
  f.manager->ToggleSessionDepthFeatures();
  f.Frames(5);
  agree("depth off keeps the last cloud");
  button->onClick.Invoke();
  agree("hidden with depth off");
  // Showing the cloud while depth is off must still give markers, whether rebuilt from a held
  // buffer or left from the last mesh.
  button->onClick.Invoke();
  agree("shown again with depth off");
  f.manager->ToggleSessionDepthFeatures();
  // Gives depth time to deliver new buffers, so the rebuilt cloud is compared and not just the
  // kept one.
  f.Frames(30);
  agree("depth on again");
  button->onClick.Invoke();
  agree("hidden");
}

// The legend of the colour map is up exactly while the depth view or the point cloud shows the map.
TEST(DepthExample, TheLegendShowsWhileTheColourMapIsOnScreen) {
  DepthSample f;
  f.Frames(30);
  auto* legend = f.Find<DepthLegend>();
  ASSERT_NE(legend, nullptr);
  EXPECT_FALSE(legend->shown());
  // The lookup finds nothing while the labels are hidden, so null here stands for hidden.
  EXPECT_EQ(f.Object("DepthLegendTick0"), nullptr) << "its labels are hidden with it";
  f.manager->ToggleShowDepth();
  // The legend follows its condition as frames run, so a change needs one frame before it can be
  // seen.
  f.Frames(1);
  EXPECT_TRUE(legend->shown());
  EXPECT_EQ(f.Object("DepthLegendTick0")->GetComponent<Text>()->text, "0 m");
  EXPECT_EQ(f.Object("DepthLegendTick5")->GetComponent<Text>()->text, "5+ m");
  f.manager->ToggleSessionDepthFeatures();  // depth off takes the depth view with it
  f.Frames(1);
  EXPECT_FALSE(legend->shown());
  f.manager->ToggleSessionDepthFeatures();
  f.Frames(30);
  // Nobody pressed the view button again: the setting outlived the depth switch, and the legend
  // returns once depth is back.
  EXPECT_TRUE(legend->shown());
  f.manager->ToggleShowDepth();
  f.Frames(1);
  EXPECT_FALSE(legend->shown());
  // The depth view was closed just above, so the cloud alone must bring the legend up.
  f.Object("TogglePointCloudButton")->GetComponent<Button>()->onClick.Invoke();
  f.Frames(1);
  EXPECT_TRUE(legend->shown()) << "the point cloud is coloured by the same map";
}

TEST(DepthExample, TheNextStepLeadsFromTheCubeToTheDepthViewAndTheCloud) {
  DepthSample f(0.3f);
  auto step = [&] { return f.app.Service<shell::SceneGuidance>().Read(); };
  // Read before any frame has run, when there is no depth buffer yet.
  EXPECT_EQ(step().tone, shell::StepTone::Wait);
  f.Frames(40);
  // The stages build on one another: each action is applied to the state left by the one before,
  // so their order matters. The first does nothing and checks the step right after depth has
  // arrived. The last shows that disabled depth takes priority even after all the steps are done.
  struct Stage {
    std::function<void()> act;
    shell::StepTone tone;
    const char* says;
  } stages[] = {
      {[] {}, shell::StepTone::Act, "Place Cube"},
      {[&] { f.manager->PlaceCube(); }, shell::StepTone::Act, "Show Depth"},
      {[&] { f.manager->ToggleShowDepth(); }, shell::StepTone::Act, "Show Current Point Cloud"},
      {[&] { f.Object("TogglePointCloudButton")->GetComponent<Button>()->onClick.Invoke(); }, shell::StepTone::Done,
       "Show Camera"},
      {[&] { f.manager->ToggleSessionDepthFeatures(); }, shell::StepTone::Act, "Enable Depth"},
  };
  for (const Stage& s : stages) {
    s.act();
    f.Frames(1);
    const shell::NextStep now = step();
    EXPECT_EQ(now.tone, s.tone) << now.text;
    // Looks for the button's name inside the sentence, so the wording around it can change freely.
    EXPECT_NE(now.text.find(s.says), std::string::npos) << now.text;
  }
}

TEST(DepthExample, SwitchingDepthOffHidesThePointer) {
  DepthSample f;
  f.Frames(30);
  f.manager->ToggleSessionDepthFeatures();
  // The checks follow the call with no frame between, so depth, pointer and label must all change
  // inside it.
  EXPECT_FALSE(f.depth->featuresEnabled());
  EXPECT_FALSE(f.manager->_pointer->activeSelf());
  EXPECT_EQ(f.Label(f.manager->_toggleDepthButtonText), "Enable Depth");
  f.manager->ToggleSessionDepthFeatures();
  EXPECT_TRUE(f.depth->featuresEnabled());
  EXPECT_TRUE(f.manager->_pointer->activeSelf());
  EXPECT_EQ(f.Label(f.manager->_toggleDepthButtonText), "Disable Depth");
}

TEST(DepthExample, ThePointerRestsUnderTheScreenCentreOrTheFirstTouch) {
  DepthSample f;
  f.Frames(30);
  const auto& processor = f.depth->depthBufferProcessor();
  Transform& pointer = f.manager->_pointer->transform();
  // The middle of the fixture's 1080 × 1920 screen.
  Vector3 centre = processor.GetWorldPosition(540, 960);
  EXPECT_LT(Vector3::Distance(pointer.position(), centre), 1e-3f);
  EXPECT_NEAR(centre.y, pointer.position().y, 1e-3f);

  // A finger held at the lower left: touch pixels count from the bottom-left.
  f.app.input().QueueTouchDown(0, {200, 1500});
  // The pointer moves and leans over several frames, so it gets time to settle.
  f.Frames(30);
  // The touch is queued with y counted from the top, while the processor counts from the bottom:
  // 1920 - 1500 = 420.
  Vector3 touched = processor.GetWorldPosition(200, 1920 - 1500);
  EXPECT_LT(Vector3::Distance(pointer.position(), touched), 1e-3f);
  // Makes sure the two points really differ; otherwise a pointer that ignored the touch could pass
  // the check above.
  EXPECT_GT(Vector3::Distance(touched, centre), 0.2f);
  // On the floor the pointer has leant to stand upright.
  EXPECT_GT(Vector3::Dot(pointer.up(), Vector3::up()), 0.98f);
}

TEST(DepthExample, PlaceCubeLogsWhereTheCubeWent) {
  DepthSample f(0.3f);
  // Placing without a buffer must be reported as one logged problem and must not crash.
  f.manager->PlaceCube();
  ASSERT_EQ(f.problems.size(), 1u) << "no depth buffer yet";
  EXPECT_NE(f.problems[0].find("no depth buffer"), std::string::npos);
  f.Frames(30);
  f.manager->PlaceCube();
  Vector3 p = f.manager->_cube->transform().position();
  // Compared with the screen centre because no finger is down in this test.
  EXPECT_LT(Vector3::Distance(p, f.depth->depthBufferProcessor().GetWorldPosition(540, 960)), 1e-4f);
  EXPECT_TRUE(f.manager->_cube->activeSelf());
  // The log gives the position to two decimals, so the expected text is formed from the cube's
  // real position in the same way.
  EXPECT_EQ(f.infos.back(), "Placed cube at: " + fmtx::ToString(p, 2));
}

TEST(DepthExample, WithoutADepthManagerTheCyclesDoNothing) {
  DepthSample f;
  // With the reference emptied, both calls must return early and leave the labels the scene was
  // built with, Automatic and Balanced.
  f.manager->_depthManager = {};
  f.manager->ToggleOcclusion();
  f.manager->ToggleInterpolation();
  EXPECT_EQ(f.Label(f.manager->_toggleOcclusionButtonText), "Occlusion:\nAutomatic");
  EXPECT_EQ(f.Label(f.manager->_toggleInterpolationButtonText), "Interpolation:\nBalanced");
}

// Sums the differences of red, green and blue and ignores alpha: 0 for equal colours, 3 between
// black and white.
float ColourDistance(Color a, Color b) { return std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b); }

TEST(DepthExample, TheDepthViewColoursNearAndFarSurfacesApart) {
  DepthSample f;
  f.EnablePictures();
  f.Pose({0, 1.4f, -2.2f}, 0, 10);  // the floor below, the far wall above
  f.Frames(30);
  // Taken before the depth view is switched on, as the picture to compare against at the end.
  Texture2D camera = f.Capture();
  f.manager->ToggleShowDepth();
  f.Frames(2);
  Texture2D depth = f.Capture();
  // The left margin, clear of the buttons: the floor 1.5 m away, the wall 5 m away.
  const Color nearFloor = test::SceneFixture::PixelAt(depth, 15, 1900);
  const Color far = test::SceneFixture::PixelAt(depth, 15, 600);
  // Half a unit out of a possible 3, far more than shading alone should make.
  EXPECT_GT(ColourDistance(nearFloor, far), 0.5f);
  EXPECT_GT(nearFloor.r, far.r) << "near is warm";
  EXPECT_GT(far.b, nearFloor.b) << "far is cool";
  EXPECT_GT(ColourDistance(nearFloor, test::SceneFixture::PixelAt(camera, 15, 1900)), 0.2f)
      << "the depth view replaces the camera image";
}

// The occlusion sample, looking north across the table at the sofa.
struct OcclusionSample : test::SceneFixture {
  DepthMeshOcclusionExampleManager* manager;
  OcclusionSample() : SceneFixture(BuildDepthMeshOcclusionScene, {-0.3f, 1.0f, -1.0f}, 0, 0) {
    manager = Find<DepthMeshOcclusionExampleManager>();
  }
  // Gives the cube in the camera's own axes: z is the distance ahead, x and y the offset from the
  // middle of the view.
  Vector3 CubeFromCamera() {
    Transform& camera = manager->_sceneCamera->transform();
    return camera.InverseTransformPoint(manager->_cube->transform().position());
  }
};

TEST(DepthMeshOcclusionExample, TheSofaArmHidesTheLowerPartOfTheCubeWhileOcclusionIsOn) {
  OcclusionSample f;
  f.EnablePictures();
  // Level with the sofa's east arm from the east, the cube 1.2 m away above the seat, beyond the arm.
  f.Pose({1.6f, 0.8f, 2.45f}, -90, 8);
  // Turns the slider's scale round to get a wanted distance: √(1.2 / 25) is about 0.219, and 25 ×
  // 0.219² is about 1.2 m.
  f.manager->_depthSlider->value(std::sqrt(1.2f / 25.0f));
  f.Frames(30);
  // The room without the cube is captured from the same pose, as the reference for both later
  // pictures.
  f.manager->_cube->SetActive(false);
  Texture2D room = f.Capture();
  f.manager->_cube->SetActive(true);
  Texture2D occluded = f.Capture();
  f.manager->_toggleUI->isOn(false);
  f.Frames(2);
  Texture2D shown = f.Capture();
  // Picture rows count downwards, so the larger number is the lower point.
  const int x = 540, upper = 880, lower = 1090;  // above and below the arm's top edge on screen
  auto at = [](const Texture2D& t, int px, int py) { return test::SceneFixture::PixelAt(t, px, py); };
  // Proves that the cube covers the lower point at all. Without this, the next check could pass
  // simply because the cube was somewhere else.
  EXPECT_GT(ColourDistance(at(shown, x, lower), at(room, x, lower)), 0.15f) << "without occlusion the cube is drawn";
  EXPECT_LT(ColourDistance(at(occluded, x, lower), at(room, x, lower)), 0.05f) << "the arm hides the cube";
  // Shows that occlusion works by pixel and does not hide the whole cube.
  EXPECT_GT(ColourDistance(at(occluded, x, upper), at(room, x, upper)), 0.15f) << "above the arm the cube shows";
}

TEST(DepthMeshOcclusionExample, TheSliderSetsTheDistanceOnAQuadraticScale) {
  OcclusionSample f;
  f.Frames(3);
  struct Case {
    float slider, metres;
    const char* text;
  } cases[] = {{0.0f, 0.0f, "Depth: 0 meters"}, {0.15f, 0.5625f, "Depth: 0.5625 meters"}, {1.0f, 25.0f, "Depth: 25 meters"}};
  for (const Case& c : cases) {
    f.manager->_depthSlider->value(c.slider);
    // The cube follows the slider as frames run.
    f.Frames(1);
    Vector3 local = f.CubeFromCamera();
    EXPECT_NEAR(local.z, c.metres, 1e-3f) << c.slider;
    EXPECT_NEAR(local.x, 0.0f, 1e-3f);
    EXPECT_NEAR(local.y, 0.0f, 1e-3f);
    EXPECT_EQ(f.manager->_depthText->text, c.text);
  }
}

TEST(DepthMeshOcclusionExample, PinningKeepsTheCubeAndUnpinningBringsItBack) {
  OcclusionSample f;
  // Puts the cube at 25 × 0.4² = 4 m, well away from the 0.5625 m that unpinning restores, so the
  // reset can be told from no change.
  f.manager->_depthSlider->value(0.4f);
  f.Frames(3);
  f.manager->TogglePinToWorldSpace();
  EXPECT_EQ(f.manager->_pinButtonText->text, "Move with Camera");
  EXPECT_EQ(f.manager->_depthText->text, "Pinned To World");
  Vector3 pinned = f.manager->_cube->transform().position();
  // Moves and turns the camera; an unpinned cube would go with it.
  f.Pose({1.0f, 1.2f, -2.0f}, 30, 10);
  f.Frames(10);
  EXPECT_LT(Vector3::Distance(f.manager->_cube->transform().position(), pinned), 1e-5f);
  EXPECT_EQ(f.manager->_depthText->text, "Pinned To World");

  f.manager->TogglePinToWorldSpace();
  EXPECT_EQ(f.manager->_pinButtonText->text, "Pin To World");
  // Unpinning goes back to the starting slider value, not to the 0.4 set before pinning.
  EXPECT_FLOAT_EQ(f.manager->_depthSlider->value(), 0.15f);
  // No frame has run since the call, so the cube must already be back in front of the camera.
  EXPECT_NEAR(f.CubeFromCamera().z, 0.5625f, 1e-3f);
  EXPECT_EQ(f.manager->_depthText->text, "Depth: 0.5625 meters");
}

// Looking at the sofa 3 m off: the next step asks for the slider until the cube is past the
// sofa, then says the room hides it; occlusion off and pinning have their own lines.
TEST(DepthMeshOcclusionExample, TheNextStepFollowsTheCubeAndTheSurfaceBehindIt) {
  OcclusionSample f;
  f.Frames(30);
  auto step = [&] { return f.app.Service<shell::SceneGuidance>().Read(); };
  // The cube starts 0.5625 m away, in front of the sofa, so nothing hides it yet.
  EXPECT_EQ(step().tone, shell::StepTone::Act);
  EXPECT_NE(step().text.find("Drag the slider"), std::string::npos) << step().text;
  f.manager->_depthSlider->value(0.5f);  // 6.25 m, beyond the sofa
  f.Frames(1);
  EXPECT_EQ(step().tone, shell::StepTone::Done);
  // The 6.25 m distance is written with one decimal.
  EXPECT_NE(step().text.find("The cube is 6.3 m away"), std::string::npos) << step().text;
  f.manager->_toggleUI->isOn(false);
  // Read without running a frame: the guidance is worked out from the live state when asked.
  EXPECT_NE(step().text.find("switch the Occlusion toggle back on"), std::string::npos) << step().text;
  f.manager->_toggleUI->isOn(true);
  // Lets depth return after the switch, so the pinned line is not masked by a missing buffer.
  f.Frames(30);
  f.manager->TogglePinToWorldSpace();
  EXPECT_NE(step().text.find("pinned"), std::string::npos) << step().text;
}

TEST(DepthMeshOcclusionExample, TheToggleSwitchesDepthAndTheCubeSpins) {
  OcclusionSample f;
  f.Frames(2);
  auto* depth = f.manager->_depthManager.get();
  Quaternion before = f.manager->_cube->transform().rotation();
  f.Frames(60);
  // Thirty degrees in 60 frames is half a degree a frame, so the tolerance is about one frame of
  // turning.
  EXPECT_NEAR(Quaternion::Angle(before, f.manager->_cube->transform().rotation()), 30.0f, 0.5f);
  f.manager->_toggleUI->isOn(false);
  // The change event reaches the manager at once, so no frame is needed before the check.
  EXPECT_FALSE(depth->featuresEnabled());
  f.manager->_toggleUI->isOn(true);
  EXPECT_TRUE(depth->featuresEnabled());
  f.manager->ToggleShowDepth();
  EXPECT_TRUE(depth->debugVisualization());
  f.Frames(1);
  EXPECT_TRUE(f.Find<DepthLegend>()->shown()) << "the depth view comes with its legend";
}

}  // namespace
