#include <gtest/gtest.h>

#include "arplatform/sharedar/shared_ar_networking_factory.h"
#include "engine/scene/transform.h"
#include "networking/sharedar/peer_pose_visualizer.h"
#include "networking/sharedar/shared_ar_scene_fixture.h"
#include "networking/sharedar/shared_ar_scenes.h"
#include "networking/sharedar/shared_ar_session_example_manager.h"

namespace Korvel::TORVExamples {
namespace {

using arplatform::PeerState;
using engine::Vector3;
using testing::SharedArScenePhones;

float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }

TEST(SharedArSessionSample, IndicatorsFollowTheOtherPhoneGreetingsAndTestBroadcast) {
  SharedArScenePhones phones(BuildSharedArSessionScene);
  phones.JoinBoth();
  auto& host = *phones.pair.host.app->FindObjectOfType<SharedArSessionExampleManager>();
  auto& client = *phones.pair.client.app->FindObjectOfType<SharedArSessionExampleManager>();
  const auto clientPeer = phones.pair.client.session->networking()->Self();
  const auto hostPeer = phones.pair.host.session->networking()->Self();

  // Each side made an indicator for the other; it waits out of sight until the first pose.
  ASSERT_NE(host.indicators().Find(clientPeer), nullptr);
  ASSERT_NE(client.indicators().Find(hostPeer), nullptr);
  EXPECT_EQ(client.indicators().Find(hostPeer)->transform().position(), Helpers::kIndicatorHiddenPosition);
  // The greeting (7 bytes, tag 3) reached each side.
  EXPECT_EQ(SharedArScenePhones::Count(phones.logHost, "Received data of length: '7', from '" + clientPeer.ToString(6) + "'"), 1u);
  EXPECT_EQ(SharedArScenePhones::Count(phones.logClient, "Received data of length: '7', from '" + hostPeer.ToString(6) + "'"), 1u);
  EXPECT_GE(SharedArScenePhones::Count(phones.logClient, "Received state: 'Initializing' from '" + clientPeer.ToString(6) + "'"), 1u);

  ASSERT_TRUE(phones.pair.RunUntilStable());
  phones.pair.Frames(10);
  // Once both are stable the host's indicator sits at the client's camera, in the host's space.
  const auto& h = *phones.pair.host.session->arSession();
  Vector3 clientCamera = h.worldToSession().MultiplyPoint3x4(phones.pair.client.device().cameraToWorld().GetPosition());
  EXPECT_LT(Distance(host.indicators().Find(clientPeer)->transform().position(), clientCamera), 0.05f);
  // The host's map of the shoe is added on both phones, named by its identifier.
  std::string map;
  for (const auto& m : phones.pair.host.session->arSession()->currentFrame()->maps())
    if (SharedArScenePhones::Count(phones.logClient, "Added map " + m->identifier().ToString())) map = m->identifier().ToString();
  EXPECT_FALSE(map.empty());
  EXPECT_EQ(SharedArScenePhones::Count(phones.logHost, "Added map " + map), 1u);

  // The test broadcast (11 bytes, tag 4) reaches the other phone and the sender itself.
  host.DebugSendMessage();
  phones.pair.Frames(3);
  EXPECT_EQ(SharedArScenePhones::Count(phones.logHost, "Received data of length: '11', from '" + hostPeer.ToString(6) + "'"), 1u);
  EXPECT_EQ(SharedArScenePhones::Count(phones.logClient, "Received data of length: '11', from '" + hostPeer.ToString(6) + "'"), 1u);
  // Platform traffic (poses, states, the map) never reached the data log.
  EXPECT_EQ(SharedArScenePhones::Count(phones.logClient, "Received data of length"), 2u);

  // The client leaves and its indicator goes.
  phones.pair.client.session->networking()->Leave();
  phones.pair.Frames(3);
  EXPECT_EQ(host.indicators().Find(clientPeer), nullptr);
}

TEST(SharedArSessionSample, PeersAlreadyInTheSessionGetIndicatorsAndGreetings) {
  // The sessions connect before any sample component exists.
  SharedArScenePhones phones([](engine::Scene&) {});
  phones.pair.JoinBoth();
  const auto hostPeer = phones.pair.host.session->networking()->Self();
  auto& app = *phones.pair.client.app;
  engine::GameObject* object = app.activeScene()->CreateObject("Manager");
  object->SetActive(false);
  auto* manager = object->AddComponent<SharedArSessionExampleManager>();
  manager->_peerIndicatorTemplate = engine::Ref<engine::GameObject>(MakePhoneIndicatorTemplate(*app.activeScene()));
  object->SetActive(true);  // told of the session at once: it walks the peers already there
  EXPECT_EQ(manager->session(), phones.pair.client.session);
  ASSERT_NE(manager->indicators().Find(hostPeer), nullptr);
  // The host runs no sample: its networking sees the greeting itself.
  int greetings = 0;
  auto sub = phones.pair.host.session->networking()->PeerDataReceived().Subscribe([&](const auto& a) {
    if (a.tag == 3 && a.data == std::vector<uint8_t>(7, 0) && a.channel == arplatform::net::Channel::ReliableUnordered) ++greetings;
  });
  phones.pair.Frames(3, false);
  EXPECT_EQ(greetings, 1);
}

TEST(SharedArSessionSample, PoseControlsAndLatencyText) {
  SharedArScenePhones phones(BuildSharedArSessionScene);
  auto& manager = *phones.pair.host.app->FindObjectOfType<SharedArSessionExampleManager>();
  // Without a session nothing happens.
  manager.TogglePoseBroadcast();
  EXPECT_TRUE(manager.isPoseBroadcastingEnabled());
  phones.JoinBoth();
  auto& session = *phones.pair.host.session;
  const std::string& label = manager._togglePoseText->text;
  EXPECT_EQ(label, "Disable Pose Broadcasting");
  manager.TogglePoseBroadcast();
  EXPECT_EQ(label, "Enable Pose Broadcasting");
  EXPECT_FALSE(session.IsPoseBroadcastingEnabled());
  manager.TogglePoseBroadcast();
  EXPECT_EQ(label, "Disable Pose Broadcasting");
  EXPECT_TRUE(session.IsPoseBroadcastingEnabled());

  struct Case {
    const char* text;
    bool sets;
    int64_t value;
  } cases[] = {
      {"250", true, 250},   {" -40 ", true, -40}, {"+7", true, 7}, {"abc", false, 0},
      {"12x", false, 0},    {"", false, 0},       {"99999999999999999999", false, 0},
      {"-9223372036854775808", true, INT64_MIN},
  };
  for (const Case& c : cases) {
    session.SetTargetPoseLatency(1);
    size_t before = SharedArScenePhones::Count(phones.logHost, "Set target pose latency to ");
    manager.SetPoseLatency(c.text);
    EXPECT_EQ(session.targetPoseLatency(), c.sets ? c.value : 1) << c.text;
    EXPECT_EQ(SharedArScenePhones::Count(phones.logHost, "Set target pose latency to " + std::to_string(c.value)) > 0,
              c.sets) << c.text;
    EXPECT_EQ(SharedArScenePhones::Count(phones.logHost, "Set target pose latency to "), before + (c.sets ? 1 : 0));
  }
}

TEST(SharedArSessionSample, OwnFailedStateLeavesTheSession) {
  SharedArScenePhones phones(BuildSharedArSessionScene);
  phones.JoinBoth();
  phones.pair.Frames(40);
  // The client's own failure makes it leave; on the host, another peer's failure is only logged.
  phones.pair.client.session->ForcePeerState(PeerState::Failed);
  phones.pair.Frames(3);
  EXPECT_FALSE(phones.pair.client.session->networking()->IsConnected());
  EXPECT_TRUE(phones.pair.host.session->networking()->IsConnected());
  EXPECT_GE(SharedArScenePhones::Count(phones.logHost, "Received state: 'Failed'"), 1u);
}

TEST(SharedArSessionSample, JoinWaitsForPreloading) {
  // 128 KiB a second: the shipped features take a few seconds to arrive.
  SharedArScenePhones phones(BuildSharedArSessionScene, 128.0 * 1024.0);
  auto& panel = SharedArScenePhones::Panel(phones.pair.host);
  panel.idField->text("room");
  phones.pair.Frames(2, false);
  EXPECT_FALSE(panel.joinButton->interactable);
  EXPECT_NE(panel.preloadText->text.find("Preparing shared AR: "), std::string::npos);
  phones.pair.Frames(60 * 5, false);
  EXPECT_TRUE(panel.preloaded());
  EXPECT_TRUE(panel.joinButton->interactable);
}

TEST(PeerPoseVisualizer, FollowsTheFirstSessionUntilDeinitialized) {
  SharedArScenePhones phones(BuildPeerSyncStateScene);
  phones.JoinBoth();
  auto& visualizer = *phones.pair.client.app->FindObjectOfType<Helpers::PeerPoseVisualizer>();
  const auto hostPeer = phones.pair.host.session->networking()->Self();
  ASSERT_NE(visualizer.indicators().Find(hostPeer), nullptr);
  EXPECT_EQ(visualizer.indicators().Find(hostPeer)->transform().position(), Helpers::kIndicatorHiddenPosition);
  // The indicator is a phone model: body, screen and lens.
  EXPECT_EQ(visualizer.indicators().Find(hostPeer)->transform().childCount(), 3);
  ASSERT_TRUE(phones.pair.RunUntilStable());
  phones.pair.Frames(10);
  const auto& c = *phones.pair.client.session->arSession();
  Vector3 hostCamera = c.worldToSession().MultiplyPoint3x4(phones.pair.host.device().cameraToWorld().GetPosition());
  EXPECT_LT(Distance(visualizer.indicators().Find(hostPeer)->transform().position(), hostCamera), 0.05f);

  // A second session is not followed; disposing the first leaves the indicators where they are.
  auto second = phones.pair.client.sharedFactory().Create();
  EXPECT_NE(visualizer.session(), second);
  Vector3 at = visualizer.indicators().Find(hostPeer)->transform().position();
  phones.pair.client.session->Dispose();
  EXPECT_EQ(visualizer.session(), nullptr);
  phones.pair.Frames(10);
  EXPECT_EQ(visualizer.indicators().Find(hostPeer)->transform().position(), at);
  second->Dispose();
}

}  // namespace
}  // namespace Korvel::TORVExamples
