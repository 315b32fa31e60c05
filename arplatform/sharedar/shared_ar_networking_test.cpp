/*
 * Runs two simulated phones, or one for the world-origin test, frame by frame and checks what each
 * reports. The pair tests let host and client share a room, then look at state paths, pose
 * traffic, rejected messages, leaving, and alignment from a marker. Correct alignment is judged
 * through the simulated room: a point goes from room to one session space, and the same numbers
 * read in the other space must lead back to it. Messages need frames to arrive, so checks on the
 * receiving side follow a few calls of Frames.
 */
#include "arplatform/sharedar/shared_ar_networking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "arplatform/sharedar/shared_ar_messages.h"
#include "arplatform/sharedar/shared_ar_test_support.h"

namespace arplatform {
namespace {

using engine::Matrix4x4;
using engine::Vector3;
using test::SharedARPair;

float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }

// Sorts reported states into those of the followed device and those of other peers. The handler
// captures this object and the session by address, so the log must not be moved after Follow, and
// the session must outlive the subscription.
struct StateLog {
  std::vector<PeerState> own, others;
  engine::Subscription sub;
  void Follow(SharedARNetworking& s) {
    sub = s.PeerStateReceived().Subscribe([this, &s](const PeerStateReceivedArgs& a) {
      (a.peer == s.networking()->Self() ? own : others).push_back(a.state);
    });
  }
};

TEST(SharedARNetworking, HostMapsClientLocalizesBothStableInOneSpace) {
  SharedARPair pair;
  StateLog hostLog, clientLog;
  // The created notification tells a late subscriber of the session at once.
  pair.host.Join("room");
  // Subscribing replays the sessions that already exist, so the pointer is set before Subscribe
  // returns and no frame is needed.
  std::shared_ptr<SharedARNetworking> told;
  auto sub = pair.host.sharedFactory().networkingInitialized().Subscribe([&](const auto& s) { told = s; });
  EXPECT_EQ(told, pair.host.session);
  hostLog.Follow(*pair.host.session);
  pair.Frames(3, false);
  pair.client.Join("room");
  // Following starts before the next frame runs, so the client's log holds its whole path and can
  // be compared in full below.
  clientLog.Follow(*pair.client.session);
  pair.Frames(3, false);
  // Each phone's tracking starts where it stood: the two session spaces differ.
  const Vector3 hostOrigin = pair.host.session->arSession()->sessionToWorld().GetPosition();
  const Vector3 clientOrigin = pair.client.session->arSession()->sessionToWorld().GetPosition();
  // Without this gap the room checks below would pass even if no alignment ever took place.
  EXPECT_GT(Distance(hostOrigin, clientOrigin), 0.5f);

  ASSERT_TRUE(pair.RunUntilStable());
  const std::vector<PeerState> hostPath = {PeerState::WaitingForLocalizationData, PeerState::Stabilizing,
                                           PeerState::Stable};
  // Only the last three entries count, since the host ran alone first and its log may open with
  // earlier states.
  EXPECT_EQ(std::vector<PeerState>(hostLog.own.end() - 3, hostLog.own.end()), hostPath);
  const std::vector<PeerState> clientPath = {PeerState::Initializing, PeerState::WaitingForLocalizationData,
                                             PeerState::Localizing, PeerState::Stabilizing, PeerState::Stable};
  EXPECT_EQ(clientLog.own, clientPath);
  // Each hears the other's states, the own one included in the table.
  EXPECT_EQ(clientLog.others.back(), PeerState::Stable);
  // Gives the client's last state time to reach the host before the host's log is read.
  pair.Frames(30);
  EXPECT_EQ(hostLog.others.back(), PeerState::Stable);
  EXPECT_EQ(pair.host.session->GetPeerState(pair.client.session->networking()->Self()), PeerState::Stable);
  EXPECT_EQ(pair.host.session->GetPeerState(pair.host.session->networking()->Self()), PeerState::Stable);

  // A shared coordinate now names one place in the room on both phones.
  const ARSession& h = *pair.host.session->arSession();
  const ARSession& c = *pair.client.session->arSession();
  EXPECT_EQ(h.sessionToWorld().GetPosition(), hostOrigin);  // the host's space never moves
  // Several points far apart are used because a small rotation error grows with distance and could
  // go unnoticed at a single point.
  for (Vector3 room : {test::ShoePosition(), Vector3{-1.0f, 0.7f, 1.5f}, Vector3{2.0f, 2.0f, 2.0f}}) {
    Vector3 placedByHost = h.worldToSession().MultiplyPoint3x4(room);
    // Both spaces must give the point the same coordinates: a client origin still shifted by 0.5 m
    // would put it 0.5 m away, far beyond the 1 cm allowed.
    EXPECT_LT(Distance(c.sessionToWorld().MultiplyPoint3x4(placedByHost), room), 0.01f);
  }

  // Peer poses arrive in the receiver's space: the host's camera as the client sees it.
  Matrix4x4 hostPose;
  ASSERT_TRUE(pair.client.session->TryGetLatestPeerPose(pair.host.session->networking()->Self(), hostPose));
  Vector3 hostCameraInClient = c.worldToSession().MultiplyPoint3x4(pair.host.device().cameraToWorld().GetPosition());
  // The stored pose is the last one received, not the current one, so the limit is wider than for
  // the fixed points above.
  EXPECT_LT(Distance(hostPose.GetPosition(), hostCameraInClient), 0.05f);  // at most a few frames old
  Matrix4x4 clientPose;
  ASSERT_TRUE(pair.host.session->TryGetLatestPeerPose(pair.client.session->networking()->Self(), clientPose));
  Vector3 clientCameraInHost = h.worldToSession().MultiplyPoint3x4(pair.client.device().cameraToWorld().GetPosition());
  EXPECT_LT(Distance(clientPose.GetPosition(), clientCameraInHost), 0.05f);
  EXPECT_TRUE(pair.host.problems.empty());
  EXPECT_TRUE(pair.client.problems.empty());
}

TEST(SharedARNetworking, PoseBroadcastingFollowsTheSwitchAndLatency) {
  SharedARPair pair;
  pair.JoinBoth();
  ASSERT_TRUE(pair.RunUntilStable());
  auto& host = *pair.host.session;
  EXPECT_TRUE(host.IsPoseBroadcastingEnabled());
  EXPECT_EQ(host.targetPoseLatency(), 33);

  int received = 0;
  auto sub = pair.client.session->PeerPoseReceived().Subscribe([&](const PeerPoseReceivedArgs&) { ++received; });
  pair.Frames(60);
  EXPECT_NEAR(received, 30, 2);  // 33 ms at 60 frames per second: every other frame

  host.DisablePoseBroadcasting();
  // Lets poses sent before the switch arrive, so that they are not counted after the reset.
  pair.Frames(3);
  received = 0;
  pair.Frames(60);
  EXPECT_EQ(received, 0);

  host.EnablePoseBroadcasting();
  host.SetTargetPoseLatency(250);
  EXPECT_EQ(host.targetPoseLatency(), 250);
  // Written as a subtraction because the positive literal 9223372036854775808 does not fit a
  // signed 64-bit integer. The value is replaced before the next frame, so only its storage is
  // tested here.
  host.SetTargetPoseLatency(-9223372036854775807LL - 1);  // kept exactly as given
  EXPECT_EQ(host.targetPoseLatency(), INT64_MIN);
  host.SetTargetPoseLatency(250);
  pair.Frames(3);
  received = 0;
  pair.Frames(60);
  // 250 ms is 15 frames at 60 per second, so 60 frames give 4 poses; one more or less depends on
  // where the window starts.
  EXPECT_NEAR(received, 4, 1);
}

TEST(SharedARNetworking, ForgedAndMalformedTrafficIsDroppedWithOneLine) {
  SharedARPair pair;
  pair.JoinBoth();
  ASSERT_TRUE(pair.RunUntilStable());
  pair.Frames(5);
  auto& host = *pair.host.session;
  auto& client = *pair.client.session;
  const net::Peer hostPeer = host.networking()->Self(), clientPeer = client.networking()->Self();
  // A scene's own data handler never sees the platform's traffic.
  int sceneData = 0;
  auto dataSub = host.networking()->PeerDataReceived().Subscribe([&](const auto&) { ++sceneData; });

  auto nonRigid = EncodePoseMessage(Matrix4x4::identity());
  // Four components of 0.75 give sqrt(4 × 0.5625) = 1.5, while a rotation needs length 1.
  for (size_t i = 0; i < 4; ++i) nonRigid[13 + 2 * i] = 0x60;  // a quaternion of length 1.5
  auto nonFinite = EncodePoseMessage(Matrix4x4::identity());
  // 7F C0 00 00 is a quiet NaN in IEEE 754, written high byte first.
  nonFinite[1] = 0x7F, nonFinite[2] = 0xC0, nonFinite[3] = 0, nonFinite[4] = 0;  // NaN x
  // The first four cases are broken as data. The last two are well formed and must be refused
  // because of who sends them.
  struct Case {
    uint32_t tag;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {kSharedARPoseTag, {1, 2, 3}},
      {kSharedARPoseTag, nonFinite},
      {kSharedARPoseTag, nonRigid},
      {kSharedARStateTag, std::vector<uint8_t>(40, 0xEE)},
      {kSharedARStateTag, EncodeStateMessage(hostPeer, PeerState::Failed)},  // the client speaks for the host
      {kSharedARMapTag, EncodeMapMessage({engine::Guid::NewGuid(), {{1, {0, 0, 0}}}})},  // only the host sends maps
  };
  for (const Case& c : cases) {
    // Cleared for each case, so the count of one below belongs to this message alone.
    pair.host.problems.clear();
    // Keeps the client's regular pose messages out of the way of the hand-made one.
    client.DisablePoseBroadcasting();
    client.networking()->SendPlatformData(c.tag, c.bytes, {}, net::Channel::ReliableOrdered);
    pair.Frames(2);
    EXPECT_EQ(pair.host.problems.size(), 1u) << "tag " << c.tag;
  }
  // The refused messages must leave no trace: the host's own entry in particular would read Failed
  // if the client's claim had been accepted.
  EXPECT_EQ(host.GetPeerState(hostPeer), PeerState::Stable);
  EXPECT_EQ(host.GetPeerState(clientPeer), PeerState::Stable);
  EXPECT_EQ(sceneData, 0);
}

TEST(SharedARNetworking, ForcedStatesAndLeavingReportUnknown) {
  SharedARPair pair;
  pair.JoinBoth();
  auto& client = *pair.client.session;
  std::vector<PeerState> heardByHost;
  auto sub = pair.host.session->PeerStateReceived().Subscribe([&](const PeerStateReceivedArgs& a) {
    if (a.peer == client.networking()->Self()) heardByHost.push_back(a.state);
  });
  client.ForcePeerState(PeerState::Failed);
  // Runs the model on for two seconds at 60 frames per second, to show that it does not leave
  // Failed by itself.
  pair.Frames(120);
  EXPECT_EQ(client.localPeerState(), PeerState::Failed);  // Failed stays
  ASSERT_FALSE(heardByHost.empty());
  EXPECT_EQ(heardByHost.back(), PeerState::Failed);

  client.networking()->Leave();
  pair.Frames(3);
  EXPECT_EQ(client.localPeerState(), PeerState::Unknown);
  EXPECT_EQ(pair.host.session->GetPeerState(client.networking()->Self()), PeerState::Unknown);

  bool deinitialized = false;
  auto d = client.Deinitialized().Subscribe([&] { deinitialized = true; });
  client.Dispose();
  // Repeating the call must be harmless, and the checks below look at what both calls leave
  // behind. The pair still holds the object, so the reference stays valid after the factory lets
  // go of it.
  client.Dispose();
  EXPECT_TRUE(deinitialized);
  EXPECT_EQ(client.arSession(), nullptr);
  EXPECT_TRUE(pair.client.sharedFactory().sessions().empty());
}

TEST(SharedARNetworking, MarkerEntryPointsAlignWithoutTheObject) {
  SharedARPair pair;
  pair.JoinBoth();
  pair.Frames(40, false);
  auto& host = *pair.host.session;
  auto& client = *pair.client.session;
  const Vector3 points[] = {{-0.03f, 0.03f, 0}, {0.03f, 0.03f, 0}, {-0.03f, -0.03f, 0}};
  host.InitializeForMarkerScanning(points);
  EXPECT_EQ(host.markerDetectionPoints().size(), 3u);
  // Refusal must change nothing, so the valid call below still starts from the client's original
  // space.
  EXPECT_FALSE(client.StartColocalization(Matrix4x4::Scale({2, 2, 2})));  // not rigid
  // What a marker measurement gives: where the host's space lies in the client's space.
  const ARSession& h = *host.arSession();
  const ARSession& c = *client.arSession();
  // Read right to left: host coordinates go to the room, then from the room into the client's
  // space. It has to be computed before StartColocalization, which moves the client's origin and
  // so changes the second factor.
  Matrix4x4 hostToClient = c.worldToSession() * h.sessionToWorld();
  EXPECT_TRUE(client.StartColocalization(hostToClient));
  // The state changes within the call itself; reaching Stable takes the frames that follow.
  EXPECT_EQ(client.localPeerState(), PeerState::Stabilizing);
  pair.Frames(90, false);
  EXPECT_EQ(host.localPeerState(), PeerState::Stable);
  EXPECT_EQ(client.localPeerState(), PeerState::Stable);
  // The matrices are read again here, so the client's side now reflects its moved origin.
  Vector3 placed = h.worldToSession().MultiplyPoint3x4(test::ShoePosition());
  EXPECT_LT(Distance(c.sessionToWorld().MultiplyPoint3x4(placed), test::ShoePosition()), 0.01f);
}

}  // namespace
}  // namespace arplatform

namespace arplatform {
namespace {

// Moves the origin of a running session and checks that coordinates change while places in the
// room do not.
TEST(SetWorldOrigin, EverythingKeepsItsPlaceInTheRoom) {
  test::ARDevice phone;
  phone.Pose({0.0f, 1.4f, -1.8f}, 0, 40);
  auto session = phone.RunSession({.planeDetection = PlaneDetection::Horizontal});
  phone.Frames(30);
  std::shared_ptr<ARAnchor> plane;
  for (const auto& a : session->anchors())
    if (a->anchorType() == AnchorType::Plane) plane = a;
  ASSERT_TRUE(plane);
  auto placed = session->AddAnchor(engine::Matrix4x4::Translate({0.2f, -1.0f, 1.0f}));
  phone.Frames(1);
  // Room positions are recorded before the move, as the fixed reference that session coordinates
  // cannot give once the origin changes.
  const Vector3 placedInRoom = test::ToEnvironment(*session, placed->transform().GetPosition());
  // Only the height is kept, with a looser limit later, since a detected plane's centre may shift
  // as tracking goes on.
  const float planeHeight = test::ToEnvironment(*session, plane->transform().GetPosition()).y;

  std::vector<std::shared_ptr<ARAnchor>> updated;
  auto sub = session->anchorsUpdated().Subscribe([&](const ARSession::AnchorList& l) {
    updated.insert(updated.end(), l.begin(), l.end());
  });
  const Vector3 cameraBefore = session->currentFrame()->camera().transform().GetPosition();
  // Both bad transforms are tried before the real move; had either been applied, the camera
  // comparison at the end would fail.
  EXPECT_FALSE(session->SetWorldOrigin(Matrix4x4::Scale({2, 2, 2})));
  EXPECT_FALSE(session->SetWorldOrigin(Matrix4x4::Translate({NAN, 0, 0})));
  const Matrix4x4 move = Matrix4x4::TRS({3.0f, 0.0f, -2.0f}, engine::Quaternion::Euler(0, 120, 0), Vector3::one());
  ASSERT_TRUE(session->SetWorldOrigin(move));
  phone.Frames(2);
  // Both anchors must be reported although neither moved in the room, because their session
  // coordinates did change. The list gathers several updates and may hold an anchor more than
  // once, hence the search.
  EXPECT_NE(std::find(updated.begin(), updated.end(), placed), updated.end());
  EXPECT_NE(std::find(updated.begin(), updated.end(), plane), updated.end());
  EXPECT_LT(Distance(test::ToEnvironment(*session, placed->transform().GetPosition()), placedInRoom), 1e-4f);
  EXPECT_NEAR(test::ToEnvironment(*session, plane->transform().GetPosition()).y, planeHeight, 0.01f);
  // The camera is reported in the new space.
  Vector3 camera = session->currentFrame()->camera().transform().GetPosition();
  EXPECT_LT(Distance(test::ToEnvironment(*session, camera), phone.device().cameraToWorld().GetPosition()), 1e-3f);
  // The argument is the new origin's pose in the old space, so old coordinates pass through its
  // inverse: the old point (3, 0, -2) becomes (0, 0, 0). This holds because the phone itself
  // stands still between the two readings.
  EXPECT_LT(Distance(camera, move.inverse().MultiplyPoint3x4(cameraBefore)), 1e-3f);
}

}  // namespace
}  // namespace arplatform
