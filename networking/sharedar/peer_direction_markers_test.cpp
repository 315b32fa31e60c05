#include "networking/sharedar/peer_direction_markers.h"

#include <gtest/gtest.h>

#include "arplatform/sim/camera_pose.h"
#include "engine/ui/ui_system.h"
#include "networking/sharedar/shared_ar_scene_fixture.h"
#include "networking/sharedar/shared_ar_scenes.h"

namespace Korvel::TORVExamples {
namespace {

using testing::SharedArScenePhones;

Helpers::PeerDirectionMarkers& Markers(arplatform::test::SharedARPhone& phone) {
  return *phone.app->FindObjectOfType<Helpers::PeerDirectionMarkers>();
}

// Once both phones are Stable each labels the other; seen from the host (south-west of the shoe)
// the other phone stands to the right and a little above the view (which looks down at the shoe), and from the other phone the host stands
// behind to the left. Turned to face the other phone, the label sits above it, pointing down.
TEST(PeerDirectionMarkers, LabelTheOtherPhoneTowardsWhereItStands) {
  SharedArScenePhones phones(BuildSharedArSessionScene);
  EXPECT_TRUE(Markers(phones.pair.host).markers().empty());
  phones.JoinBoth();
  EXPECT_TRUE(Markers(phones.pair.host).markers().empty());  // no pose yet: nothing to point at
  ASSERT_TRUE(phones.pair.RunUntilStable());
  phones.pair.Frames(10, false);
  const std::string clientId = phones.pair.client.session->networking()->Self().ToString(6);
  const std::string hostId = phones.pair.host.session->networking()->Self().ToString(6);

  ASSERT_EQ(Markers(phones.pair.host).markers().size(), 1u);
  const auto& fromHost = Markers(phones.pair.host).markers()[0];
  EXPECT_FALSE(fromHost.inView);
  EXPECT_EQ(fromHost.text.rfind("↗ " + clientId + "  1.5 m", 0), 0u) << fromHost.text;  // it looks down at the shoe
  // At the right edge of the screen, within it.
  const float w = static_cast<float>(phones.pair.host.app->input().screen().width);
  EXPECT_GT(fromHost.rect.x + fromHost.rect.width, w * 0.9f);
  EXPECT_LE(fromHost.rect.x + fromHost.rect.width, w);

  ASSERT_EQ(Markers(phones.pair.client).markers().size(), 1u);
  const auto& fromClient = Markers(phones.pair.client).markers()[0];
  EXPECT_FALSE(fromClient.inView);
  EXPECT_EQ(fromClient.text.rfind("← " + hostId, 0), 0u) << fromClient.text;

  auto& rig = phones.pair.host.device().cameraRig();
  const engine::Vector3 at = rig.pose().position;
  float yaw = 0, pitch = 0;
  arplatform::sim::CameraPose::LookAngles(at, phones.pair.client.device().cameraToWorld().GetPosition(), yaw, pitch);
  rig.SetPose({at, yaw, pitch, 0.0f});
  phones.pair.Frames(2, false);
  const auto& facing = Markers(phones.pair.host).markers()[0];
  EXPECT_TRUE(facing.inView);
  EXPECT_EQ(facing.text.rfind("↓ " + clientId, 0), 0u) << facing.text;
  // The scripts' and the walkthroughs' text lookups see the label.
  EXPECT_NE(Markers(phones.pair.host).DisplayText().find(clientId), std::string::npos);
}

}  // namespace
}  // namespace Korvel::TORVExamples
