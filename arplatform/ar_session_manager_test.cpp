/*
 * Checks that one session follows the component from enabling to destruction, and that trace lines
 * reach the log only for features switched on. Both tests advance a simulated device frame by
 * frame, since initialization and mesh updates happen in the per-frame step.
 */
#include "arplatform/ar_session_manager.h"

#include <gtest/gtest.h>

#include "arplatform/ar_log.h"
#include "arplatform/ar_test_support.h"

namespace arplatform {
namespace {

using test::ARDevice;

TEST(ARSessionManager, FeaturesRunPauseAndItsDestructionDisposesTheSession) {
  ARDevice d;
  std::vector<std::shared_ptr<ARSession>> initialized;
  auto sub = d.factory().sessionInitialized().Subscribe([&](const auto& s) { initialized.push_back(s); });
  engine::GameObject* object = d.app->CreateObject("AR Session");
  auto* manager = object->AddComponent<ARSessionManager>();  // runs on enable
  ASSERT_NE(manager->session(), nullptr);
  // A shared copy, so the state can still be read after the component is destroyed.
  auto session = manager->session();
  EXPECT_EQ(session->state(), ARSessionState::Running);
  EXPECT_EQ(session->configuration().planeDetection, PlaneDetection::Horizontal);
  // Running is set at once, but the initialized notification waits for the next platform-event
  // step.
  d.Frames(1);
  EXPECT_EQ(initialized.size(), 1u);

  manager->DisableFeatures();
  EXPECT_EQ(session->state(), ARSessionState::Paused);
  manager->EnableFeatures();
  manager->EnableFeatures();
  EXPECT_EQ(session->state(), ARSessionState::Running);
  EXPECT_EQ(manager->session(), session) << "one session for the component's life";

  d.app->Destroy(object);
  d.Frames(1);
  EXPECT_EQ(session->state(), ARSessionState::Disposed);
  EXPECT_TRUE(d.factory().sessions().empty());
}

TEST(ARLog, FeaturesWriteOnlyWhileSwitchedOn) {
  ARDevice d;
  std::vector<std::string> lines;
  auto sub = d.app->log().logMessageReceived().Subscribe(
      [&](const std::string& m, const std::string&, engine::LogType) { lines.push_back(m); });
  auto& log = d.app->Service<ARLog>();
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 60.0f);
  auto quiet = d.RunSession({.planeDetection = PlaneDetection::Horizontal, .isMeshingEnabled = true});
  // Meshing is on in the session but no log feature is, so no line may appear.
  d.Frames(10);
  EXPECT_TRUE(lines.empty());
  log.EnableLogFeature(ARLog::kMeshing);
  EXPECT_TRUE(log.IsEnabled(ARLog::kMeshing));
  EXPECT_FALSE(log.IsEnabled(ARLog::kSession));
  // Turning the camera brings other surfaces into view, which gives the mesh something to report.
  d.Pose({0.0f, 1.4f, -1.5f}, 40.0f, 50.0f);
  d.Frames(10);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("[AR Meshing] Mesh v", 0), 0u) << lines[0];
  lines.clear();
  log.EnableAllLogFeatures();
  // Pausing writes its line within the call, so no frame is run before the check.
  quiet->Pause();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "[AR Session] Session " + quiet->stageIdentifier().ToString() + " paused");
}

}  // namespace
}  // namespace arplatform
