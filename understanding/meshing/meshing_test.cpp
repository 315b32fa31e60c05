/*
 * Runs both meshing scenes against a simulated device and checks what the user would see: panel,
 * texts, overlay, legend and next step. The two fixtures build a scene through its real builder
 * and look up the manager in it. Tests then call the manager's handlers directly, as the buttons
 * and events would, and step time with Frames. Some effects are checked right after a call and
 * others only after frames have run, so the place of each Frames call is part of the test.
 */
#include <gtest/gtest.h>

#include "arplatform/ar_depth_manager.h"
#include "arplatform/semantic_channels.h"
#include "shell/scene_guidance.h"
#include "understanding/common/scene_fixture.h"
#include "understanding/depth/depth_legend.h"
#include "understanding/meshing/meshing_example_manager.h"
#include "understanding/meshing/meshing_scenes.h"
#include "understanding/meshing/meshing_semantics_example_manager.h"

using namespace engine;
using namespace Korvel::TORVExamples;
using arplatform::OcclusionTechnique;

namespace {

// The meshing sample, looking across the room at the sofa and the table.
struct MeshingSample : test::SceneFixture {
  MeshingExampleManager* manager;
  // The failure is put into the device settings through the fixture's set-up callback, because a
  // start-up that is to fail needs it before the session begins loading.
  explicit MeshingSample(float loadSeconds, arplatform::AwarenessInitializationError failure =
                                                arplatform::AwarenessInitializationError::None)
      : SceneFixture(
            [](Scene& scene) { BuildMeshingScene(scene); }, {0, 1.4f, -1.8f}, 0, 25, loadSeconds,
            [failure](arplatform::sim::SimulatedDevice& device) { device.settings().awarenessFailure = failure; }) {
    manager = Find<MeshingExampleManager>();
  }
  bool PanelShown() { return manager->_loadingStatusPanel->activeSelf(); }
  shell::NextStep Step() { return app.Service<shell::SceneGuidance>().Read(); }
  arplatform::ARSession& session() { return *manager->_arSessionManager->session(); }
  // Builds the expected text from the mesh's current counts, so the tests need no fixed block or
  // vertex numbers.
  std::string Summary(const arplatform::ARMesh& mesh) {
    return MeshingExampleManager::MeshSummary(mesh.meshVersion(), mesh.meshBlockCount(), mesh.meshVertexCount(),
                                              mesh.meshFaceCount());
  }
};

TEST(MeshingExample, TheSummaryHasTheVersionLineAndTheCountsLine) {
  EXPECT_EQ(MeshingExampleManager::MeshSummary(12, 3, 450, 800), "Mesh v12\nb: 3 v: 450 f: 800");
}

TEST(MeshingExample, ThePanelShowsWhileLoadingAndTheSummaryFollowsTheMesh) {
  MeshingSample f(0.5f);
  EXPECT_TRUE(f.PanelShown()) << "the session was created";
  EXPECT_EQ(f.manager->_meshStatusText->text, "");
  // These frames still fall inside the half-second load; the 40 that follow carry the scene past
  // it.
  f.Frames(20);
  EXPECT_TRUE(f.PanelShown());
  EXPECT_EQ(f.Step().tone, shell::StepTone::Wait);
  f.Frames(40);
  EXPECT_FALSE(f.PanelShown()) << "ready";
  EXPECT_TRUE(f.manager->contextAwarenessLoadComplete());
  f.Frames(60);
  // A reference to the session's live mesh, so later reads through it see new blocks without
  // fetching it again.
  const arplatform::ARMesh& mesh = f.session().mesh();
  ASSERT_GT(mesh.meshBlockCount(), 0);
  EXPECT_EQ(f.manager->_meshStatusText->text, f.Summary(mesh));
  EXPECT_EQ(f.Step().tone, shell::StepTone::Done);
  EXPECT_NE(f.Step().text.find(std::to_string(mesh.meshBlockCount()) + " blocks"), std::string::npos) << f.Step().text;
  // Copied by value, since the mesh itself changes while the frames below run.
  const uint32_t version = mesh.meshVersion();
  f.Pose({1.5f, 1.4f, 0.0f}, -90, 20);  // new surfaces come into view
  f.Frames(60);
  EXPECT_GT(mesh.meshVersion(), version);
  EXPECT_EQ(f.manager->_meshStatusText->text, f.Summary(mesh)) << "the summary keeps up as blocks arrive";
  EXPECT_TRUE(f.problems.empty());
}

TEST(MeshingExample, AMeshBeforeTheReadyStatusEndsTheLoadingAtOnce) {
  MeshingSample f(5.0f);
  f.Frames(5);
  EXPECT_TRUE(f.PanelShown());
  // Called by hand with a mesh that is still empty, which shows that the arrival of a mesh ends
  // the loading, whatever its block count.
  f.manager->OnMeshUpdated(f.session().mesh());
  EXPECT_FALSE(f.PanelShown());
  EXPECT_EQ(f.manager->_meshStatusText->text, "Mesh v0\nb: 0 v: 0 f: 0");
  // The status is no longer asked for: a failure after this is not reported.
  f.app.Service<arplatform::sim::SimulatedDevice>().settings().awarenessFailure =
      arplatform::AwarenessInitializationError::Unknown;
  // A long run, to give a late failure time to turn up in the problems list if the status were
  // still being polled.
  f.Frames(320);
  EXPECT_TRUE(f.problems.empty());
  EXPECT_FALSE(f.PanelShown());
}

TEST(MeshingExample, AFailedStartIsReportedOnceAndKeepsThePanel) {
  MeshingSample f(0.2f, arplatform::AwarenessInitializationError::ResourceUnavailable);
  f.Frames(60);
  // An ASSERT, because the next check indexes the first entry and must not run on an empty list.
  ASSERT_EQ(f.problems.size(), 1u);
  EXPECT_EQ(f.problems[0],
            "Failed to initialize Context Awareness processes. Error: ResourceUnavailable "
            "(The simulated scene-understanding service is unavailable.)");
  EXPECT_TRUE(f.PanelShown());
  // More frames after the report show that it is not repeated on later updates.
  f.Frames(30);
  EXPECT_EQ(f.problems.size(), 1u);
  const shell::NextStep step = f.Step();
  // MeshingStep gives this tone only when loading counts as complete and the panel is still shown,
  // so this also proves that a failure sets the complete flag.
  EXPECT_EQ(step.tone, shell::StepTone::Problem);
  EXPECT_NE(step.text.find("failed to start (ResourceUnavailable)"), std::string::npos) << step.text;
  EXPECT_EQ(step.notes, std::vector<std::string>{"The simulated scene-understanding service is unavailable."});
}

TEST(MeshingExample, ANewSessionStartsTheLoadingAgain) {
  MeshingSample f(0.2f);
  f.Frames(30);
  EXPECT_FALSE(f.PanelShown());
  // No frame runs between this and the checks: the manager reacts to the creation event itself,
  // not in its next update.
  auto other = f.app.Service<arplatform::ARSessionFactory>().Create();
  EXPECT_TRUE(f.PanelShown());
  EXPECT_FALSE(f.manager->contextAwarenessLoadComplete());
  // The test made this second session itself and so disposes of it.
  other->Dispose();
}

// The meshing-with-semantics sample, level at the room's south end.
struct MeshingSemanticsSample : test::SceneFixture {
  MeshingSemanticsExampleManager* manager;
  arplatform::ARDepthManager* depth;
  MeshingSemanticsSample() : SceneFixture(BuildMeshingSemanticsScene, {0, 1.4f, -2.2f}, 0, 0) {
    manager = Find<MeshingSemanticsExampleManager>();
    depth = Find<arplatform::ARDepthManager>();
  }
  std::string Name() { return manager->_channelNameText->text; }
  bool ImageShown() { return manager->_featuresImage->gameObject().activeSelf(); }
};

TEST(MeshingSemanticsExample, TheChannelButtonCyclesDepthAndEveryChannelWhileTheViewIsOn) {
  MeshingSemanticsSample f;
  f.Frames(20);
  EXPECT_TRUE(f.manager->_toggles->activeSelf()) << "the first semantic buffer came";
  // The view has not been switched on yet, so this press must leave the channel at 0.
  f.manager->CycleFeatureChannel();
  EXPECT_EQ(f.manager->featureChannel(), 0u) << "the view is off";

  f.manager->ToggleShowFeatures();
  EXPECT_EQ(f.manager->_toggleDebugButtonText->text, "Disable Semantic View");
  EXPECT_TRUE(f.manager->_channelNameText->gameObject().activeSelf());
  const auto& names = arplatform::SemanticChannelNames();
  // Channel 0 is depth, so the first press moves to channel 1 and shows names[0]. After as many
  // presses as there are names the last channel is up, and one more wraps round to 0.
  for (size_t i = 0; i < names.size(); ++i) {
    f.manager->CycleFeatureChannel();
    EXPECT_EQ(f.Name(), MeshingSemanticsExampleManager::FormatDisplayText(names[i]));
  }
  f.manager->CycleFeatureChannel();
  EXPECT_EQ(f.manager->featureChannel(), 0u);
  EXPECT_EQ(f.Name(), "Depth");
  f.manager->CycleFeatureChannel();
  EXPECT_EQ(f.Name(), "Ground");
}

TEST(MeshingSemanticsExample, TheViewShowsDepthOrTheChannelMaskAndSurvivesOffAndOn) {
  MeshingSemanticsSample f;
  f.Frames(20);
  f.manager->ToggleShowFeatures();
  // The depth view and the overlay are checked after a frame, unlike the button text, which
  // changes within the call.
  f.Frames(1);
  EXPECT_TRUE(f.depth->debugVisualization()) << "the depth view";
  EXPECT_FALSE(f.ImageShown());
  f.manager->CycleFeatureChannel();
  f.Frames(10);
  EXPECT_FALSE(f.depth->debugVisualization());
  EXPECT_TRUE(f.ImageShown());
  // Without this, the comparison below would also pass with both textures null.
  ASSERT_NE(f.manager->semanticsTexture(), nullptr);
  EXPECT_EQ(f.manager->_featuresImage->texture, f.manager->semanticsTexture());

  // Switched off while channel 1 is up, so that switching on again can show whether the channel
  // was kept.
  f.manager->ToggleShowFeatures();
  f.Frames(1);
  EXPECT_EQ(f.manager->_toggleDebugButtonText->text, "Enable Semantic View");
  EXPECT_FALSE(f.ImageShown());
  EXPECT_FALSE(f.depth->debugVisualization());
  EXPECT_FALSE(f.manager->_channelNameText->gameObject().activeSelf());
  f.manager->ToggleShowFeatures();
  f.Frames(1);
  EXPECT_EQ(f.manager->featureChannel(), 1u) << "the view kept its channel";
  EXPECT_TRUE(f.ImageShown());
}

// The next step goes from the view button to the depth view (with its legend) to a channel.
TEST(MeshingSemanticsExample, TheNextStepLeadsThroughTheViewAndTheLegendFollowsTheDepthView) {
  MeshingSemanticsSample f;
  auto step = [&] { return f.app.Service<shell::SceneGuidance>().Read(); };
  auto* legend = f.Find<DepthLegend>();
  ASSERT_NE(legend, nullptr);
  f.Frames(20);
  EXPECT_EQ(step().text, "Click Enable Semantic View");
  f.manager->ToggleShowFeatures();
  f.Frames(2);
  EXPECT_NE(step().text.find("Next View"), std::string::npos) << step().text;
  EXPECT_TRUE(legend->shown());
  f.manager->CycleFeatureChannel();
  f.Frames(2);
  EXPECT_EQ(step().tone, shell::StepTone::Done);
  // The step takes the name from the on-screen channel text, so this checks the label and the hint
  // together.
  EXPECT_NE(step().text.find("sees Ground"), std::string::npos) << step().text;
  EXPECT_FALSE(legend->shown()) << "a channel mask is no depth view";
}

TEST(MeshingSemanticsExample, LiveOcclusionTogglesBetweenNoneAndAutomatic) {
  MeshingSemanticsSample f;
  ASSERT_EQ(f.depth->occlusionTechnique, OcclusionTechnique::None);
  f.manager->ToggleLiveOcclusion();
  EXPECT_EQ(f.depth->occlusionTechnique, OcclusionTechnique::Automatic);
  // The label offers the opposite of the current state. SemanticsStep compares against the exact
  // wording "Enable Depth", so a reworded label also changes the hint.
  EXPECT_EQ(f.manager->_toggleOcclusionButtonText->text, "Disable Depth");
  f.manager->ToggleLiveOcclusion();
  EXPECT_EQ(f.depth->occlusionTechnique, OcclusionTechnique::None);
  EXPECT_EQ(f.manager->_toggleOcclusionButtonText->text, "Enable Depth");
}

}  // namespace
