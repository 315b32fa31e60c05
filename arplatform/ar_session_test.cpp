/*
 * Exercises sessions end to end on a simulated device: the factory's notifications, the run, pause
 * and dispose cycle, tracking spaces, anchors, awareness loading and tracking noise. A test poses
 * the camera, advances frames of 1/60 s and reads the current frame or the events collected by its
 * subscribers. State changes show at once, but poses, anchors and initialization need a frame to
 * pass before they can be checked.
 */
#include "arplatform/ar_session.h"

#include <gtest/gtest.h>

#include "arplatform/ar_test_support.h"

namespace arplatform {
namespace {

using engine::Matrix4x4;
using engine::Vector3;
using test::ARDevice;

TEST(ARSessionFactory, LateSubscriberIsToldOfExistingSessionsAtOnce) {
  ARDevice d;
  auto session = d.factory().Create();
  std::vector<ARSession*> created, initialized;
  auto c = d.factory().sessionCreated().Subscribe([&](const auto& s) { created.push_back(s.get()); });
  auto i = d.factory().sessionInitialized().Subscribe([&](const auto& s) { initialized.push_back(s.get()); });
  EXPECT_EQ(created, std::vector<ARSession*>{session.get()});
  EXPECT_TRUE(initialized.empty()) << "initialization comes with the next platform-event step";
  d.Frames(1);
  EXPECT_EQ(initialized, std::vector<ARSession*>{session.get()});

  // A later subscriber hears of the initialized session at once; a disposed one is forgotten.
  std::vector<ARSession*> late;
  auto l = d.factory().sessionInitialized().Subscribe([&](const auto& s) { late.push_back(s.get()); });
  EXPECT_EQ(late, std::vector<ARSession*>{session.get()});
  session->Dispose();
  std::vector<ARSession*> afterDispose;
  // Subscribing replays the sessions that exist, so an empty list shows that the disposed one was
  // dropped.
  auto a = d.factory().sessionCreated().Subscribe([&](const auto& s) { afterDispose.push_back(s.get()); });
  EXPECT_TRUE(afterDispose.empty());
}

TEST(ARSession, LifecycleRaisesRanPausedDeinitializedAndStopsFrames) {
  ARDevice d;
  auto session = d.factory().Create();
  std::vector<std::string> events;
  auto r = session->ran().Subscribe([&](ARSession&) { events.push_back("ran"); });
  auto p = session->paused().Subscribe([&](ARSession&) { events.push_back("paused"); });
  auto x = session->deinitialized().Subscribe([&](ARSession&) { events.push_back("deinitialized"); });
  int frames = 0;
  auto f = session->frameUpdated().Subscribe([&](const ARFrame&) { ++frames; });
  EXPECT_EQ(session->currentFrame(), nullptr);
  session->Run({});
  d.Frames(3);
  EXPECT_EQ(frames, 3);
  ASSERT_NE(session->currentFrame(), nullptr);

  // A subscriber arriving while the session runs is told at once.
  int lateRan = 0;
  auto lr = session->ran().Subscribe([&](ARSession&) { ++lateRan; });
  EXPECT_EQ(lateRan, 1);

  session->Pause();
  d.Frames(2);
  // Still 3: the step returns early for a paused session, so the two frames raise nothing.
  EXPECT_EQ(frames, 3);
  session->Dispose();
  // Disposing twice and running afterwards must have no effect: the list below holds each event
  // once and the state stays Disposed.
  session->Dispose();
  session->Run({});
  d.Frames(1);
  EXPECT_EQ(events, (std::vector<std::string>{"ran", "paused", "deinitialized"}));
  EXPECT_EQ(session->currentFrame(), nullptr);
  EXPECT_EQ(session->state(), ARSessionState::Disposed);
}

TEST(ARSession, TrackingOriginIsWhereTheCameraStoodWithItsHeadingKept) {
  ARDevice d;
  d.Pose({1.0f, 1.4f, -2.0f}, 90.0f, 30.0f);
  auto session = d.RunSession();
  const Matrix4x4& camera = session->currentFrame()->camera().transform();
  EXPECT_NEAR(camera.GetPosition().magnitude(), 0.0f, 1e-5f);
  // Yaw is taken out, pitch stays: the session's forward is the camera's heading on the floor.
  Vector3 forward = camera.MultiplyVector(Vector3::forward());
  EXPECT_NEAR(forward.x, 0.0f, 1e-5f);
  // A pitch of 30 degrees looks down, so forward.y is -sin(30) = -0.5.
  EXPECT_NEAR(forward.y, -0.5f, 1e-5f);
  // Moving one metre along the environment's +x is one metre forward in session space.
  d.Pose({2.0f, 1.4f, -2.0f}, 90.0f, 30.0f);
  // The new pose reaches currentFrame only with the next step.
  d.Frames(1);
  Vector3 p = session->currentFrame()->camera().transform().GetPosition();
  EXPECT_NEAR(p.z, 1.0f, 1e-5f);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);

  // The documented flag puts the origin at the environment's.
  ARDevice world;
  world.device().settings().trackingOriginAtEnvironmentOrigin = true;
  world.Pose({1.0f, 1.4f, -2.0f}, 90.0f, 30.0f);
  auto s2 = world.RunSession();
  EXPECT_NEAR(Vector3::Distance(s2->currentFrame()->camera().transform().GetPosition(), {1.0f, 1.4f, -2.0f}), 0.0f,
              1e-5f);
}

TEST(ARSession, AnchorsAreReportedAtTheNextStepAndRemovedOnRequest) {
  ARDevice d;
  auto session = d.RunSession();
  std::vector<engine::Guid> added, removed;
  auto a = session->anchorsAdded().Subscribe([&](const auto& list) {
    for (auto& x : list) added.push_back(x->identifier());
  });
  auto r = session->anchorsRemoved().Subscribe([&](const auto& list) {
    for (auto& x : list) removed.push_back(x->identifier());
  });
  auto anchor = session->AddAnchor(Matrix4x4::Translate({0, 0, 1}));
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(anchor->anchorType(), AnchorType::Other);
  // AddAnchor returns the anchor at once but leaves it pending until the next step.
  EXPECT_TRUE(session->currentFrame()->anchors().empty()) << "not before the frame reports it";
  d.Frames(1);
  EXPECT_EQ(added, std::vector<engine::Guid>{anchor->identifier()});
  EXPECT_EQ(session->currentFrame()->anchors().size(), 1u);

  session->RemoveAnchor(*anchor);
  session->RemoveAnchor(*anchor);
  d.Frames(1);
  EXPECT_EQ(removed, std::vector<engine::Guid>{anchor->identifier()});
  EXPECT_TRUE(anchor->removed());
  EXPECT_TRUE(session->currentFrame()->anchors().empty());

  Matrix4x4 bad = Matrix4x4::identity();
  // Element (0, 3) is the x translation; a transform with NaN in it is refused with null.
  bad(0, 3) = std::nanf("");
  EXPECT_EQ(session->AddAnchor(bad), nullptr);
}

TEST(ARSession, TwoDevicesReportPosesInTheirOwnSpacesAndNeverEachOthersAnchors) {
  ARDevice a, b;
  a.Pose({0.0f, 1.4f, -2.0f}, 0.0f, 0.0f);
  b.Pose({1.0f, 1.2f, 1.0f}, 180.0f, 0.0f);
  auto sa = a.RunSession();
  auto sb = b.RunSession();
  // Both cameras move to the same spot of the room.
  a.Pose({0.5f, 1.4f, 0.0f}, 90.0f, 0.0f);
  b.Pose({0.5f, 1.4f, 0.0f}, 90.0f, 0.0f);
  a.Frames(1);
  b.Frames(1);
  Matrix4x4 pa = sa->currentFrame()->camera().transform(), pb = sb->currentFrame()->camera().transform();
  // Device a starts at (0, 1.4, -2) facing +z and has the spot at (0.5, 0, 2). Device b starts at
  // (1, 1.2, 1) turned by 180 degrees and has it at (0.5, 0.2, 1). The gap is sqrt(0.04 + 1),
  // about 1.02, just over the limit, so changing a start pose can break this check.
  EXPECT_GT(Vector3::Distance(pa.GetPosition(), pb.GetPosition()), 1.0f);
  // The spaces differ exactly by the tracking origins.
  Matrix4x4 aInB = sb->worldToSession() * sa->sessionToWorld() * pa;
  // aInB carries a's camera pose from a's session space through the shared environment into b's,
  // where it must match b's own pose.
  EXPECT_NEAR(Vector3::Distance(aInB.GetPosition(), pb.GetPosition()), 0.0f, 1e-4f);

  auto mine = sa->AddAnchor(Matrix4x4::identity());
  int bAdded = 0;
  auto sub = sb->anchorsAdded().Subscribe([&](const auto& list) { bAdded += static_cast<int>(list.size()); });
  a.Frames(2);
  b.Frames(2);
  EXPECT_EQ(bAdded, 0);
  // The default configuration adds no plane anchors here, so the one counted is the test's own.
  EXPECT_EQ(sa->currentFrame()->anchors().size(), 1u);
  EXPECT_TRUE(sb->currentFrame()->anchors().empty());
  sb->RemoveAnchor(*mine);  // another session's anchor: ignored
  a.Frames(1);
  b.Frames(1);
  EXPECT_FALSE(mine->removed());
}

TEST(ARSession, AwarenessBecomesReadyAfterTheLoadOrFailsWithTheConfiguredError) {
  ARDevice d;
  // ARDevice sets the load time to 0, so a delay is set here to make the Initializing state
  // observable.
  d.device().settings().awarenessLoadSeconds = 0.5f;
  auto session = d.factory().Create();
  AwarenessInitializationError error;
  std::string message;
  EXPECT_EQ(session->GetAwarenessInitializationStatus(error, message), AwarenessInitializationStatus::NotDetermined);
  session->Run({});
  d.Frames(1);
  // Running alone does not start the load; with the empty configuration no feature needs awareness
  // yet.
  EXPECT_EQ(session->GetAwarenessInitializationStatus(error, message), AwarenessInitializationStatus::Uninitialized);
  session->RequestFeature(ARFeature::Depth);
  // Two frames are 0.033 s, well short of the 0.5 s load; the 30 frames further down bring it to
  // about 0.53 s, past it.
  d.Frames(2);
  EXPECT_EQ(session->GetAwarenessInitializationStatus(error, message), AwarenessInitializationStatus::Initializing);
  EXPECT_EQ(session->currentFrame()->depth(), nullptr);
  d.Frames(30);
  EXPECT_EQ(session->GetAwarenessInitializationStatus(error, message), AwarenessInitializationStatus::Ready);
  EXPECT_EQ(error, AwarenessInitializationError::None);
  EXPECT_NE(session->currentFrame()->depth(), nullptr);

  ARDevice failing;
  failing.device().settings().awarenessFailure = AwarenessInitializationError::AuthenticationFailed;
  // Meshing needs awareness, so running with it starts the load that is set to fail.
  auto s2 = failing.RunSession({.isMeshingEnabled = true});
  failing.Frames(1);
  EXPECT_EQ(s2->GetAwarenessInitializationStatus(error, message), AwarenessInitializationStatus::Failed);
  EXPECT_EQ(error, AwarenessInitializationError::AuthenticationFailed);
  EXPECT_FALSE(message.empty());
}

TEST(ARSession, TrackingNoiseAndDriftAreOffByDefaultAndRepeatableWhenOn) {
  auto trackedPath = [](bool noisy) {
    ARDevice d;
    if (noisy) d.device().settings().trackingNoise = {.positionJitterMetres = 0.01f, .driftMetresPerSecond = 0.05f};
    // With the origin at the environment's, the tracked positions can be compared directly with
    // the posed (0, 1.4, -1).
    d.device().settings().trackingOriginAtEnvironmentOrigin = true;
    d.Pose({0.0f, 1.4f, -1.0f}, 0.0f, 0.0f);
    auto s = d.RunSession();
    std::vector<Vector3> path;
    for (int i = 0; i < 60; ++i) {
      d.Frames(1);
      path.push_back(s->currentFrame()->camera().transform().GetPosition());
    }
    return path;
  };
  for (const Vector3& p : trackedPath(false)) EXPECT_EQ(p, (Vector3{0.0f, 1.4f, -1.0f}));
  // Each call builds a new ARDevice with the same default seed, so the two paths must be exactly
  // equal.
  auto a = trackedPath(true), b = trackedPath(true);
  EXPECT_EQ(a, b) << "the same seed gives the same errors";
  // Over the 60 frames, drift at 0.05 m/s comes to about 0.05 m; the limits of 0.02 and 0.07 leave
  // room for the 0.01 m jitter.
  float last = Vector3::Distance(a.back(), {0.0f, 1.4f, -1.0f});
  EXPECT_GT(last, 0.02f) << "a second of drift";
  EXPECT_LT(last, 0.05f + 0.02f);
}

}  // namespace
}  // namespace arplatform
