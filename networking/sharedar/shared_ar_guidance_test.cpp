/*
 * Runs the shared-AR guidance against two simulated phones in one process and checks the wording
 * it gives at each stage. The first test walks host and client from download through joining to
 * Stable, so its steps depend on the state the earlier ones left behind. The second needs no
 * joined session: it poses the host's camera by hand and reads the hint and the description for
 * that pose.
 */
#include "networking/sharedar/shared_ar_guidance.h"

#include <gtest/gtest.h>

#include "arplatform/sim/camera_pose.h"
#include "networking/sharedar/shared_ar_scene_fixture.h"
#include "networking/sharedar/shared_ar_scenes.h"
#include "networking/widgets/network_status.h"

namespace Korvel::TORVExamples {
namespace {

using shell::StepTone;
using testing::SharedArScenePhones;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(SharedArGuidance, FromDownloadingThroughJoiningToStable) {
  // Slow downloads, so the progress shows for a few frames.
  SharedArScenePhones phones(BuildSharedArSessionScene, 200.0 * 1024.0);
  auto& host = *phones.pair.host.app;
  auto& client = *phones.pair.client.app;
  // The fixture has already run three frames, so the slow rate is what keeps the download
  // unfinished here; at the default rate this first step would no longer be Wait.
  shell::NextStep step = SharedArNextStep(host);
  EXPECT_EQ(step.tone, StepTone::Wait);
  EXPECT_TRUE(Contains(step.text, "Downloading shared-AR resources… ")) << step.text;
  EXPECT_TRUE(Contains(step.text, " %")) << step.text;
  // The cap of 600 frames turns a stalled preload into a failed expectation below instead of an
  // endless loop.
  for (int i = 0; i < 600 && !SharedArScenePhones::Panel(phones.pair.host).preloaded(); ++i) phones.pair.Frames(1, false);
  phones.pair.Frames(2, false);

  EXPECT_EQ(SharedArNextStep(host).text, "Type a session ID (or press Generate), then press Join");
  SharedArScenePhones::Panel(phones.pair.host).idField->text("ROOM");
  EXPECT_EQ(SharedArNextStep(host).text, "Press Join to join session \"ROOM\"");
  EXPECT_EQ(SharedArNextStep(host, {.join = "Press Join"}).text, "Press Join");

  // A failed join (the indicator shows it; the session is idle again) says what to do.
  client.FindObjectOfType<Helpers::NetworkStatus>()->OnConnectionDidFailWithError(7);
  // The error was handed straight to the client's status widget, so no connection is broken and
  // the client can still join normally below.
  shell::NextStep failed = SharedArNextStep(client);
  EXPECT_EQ(failed.text, "Connection Failed: 7: check the session ID, then press Join again");
  EXPECT_EQ(failed.tone, StepTone::Problem);

  phones.JoinBoth("ROOM");
  // The host maps the shoe, told where it is from where its camera stands (front right of the
  // table, seen from the south end of the room) and how far it is.
  bool hostMapping = false, clientWaiting = false, clientLocalizing = false;
  // Each phase lasts for part of the run, so the flags latch once a text was seen. The loop ends
  // early when both phones are Done.
  for (int i = 0; i < 1200; ++i) {
    phones.pair.Frames(1);
    shell::NextStep h = SharedArNextStep(host), c = SharedArNextStep(client);
    if (h.text == "Look at the shoe on the floor, front right of the table, from 1–5 m, moving left and right") {
      hostMapping = true;
      EXPECT_EQ(h.tone, StepTone::Act);
      // An assertion rather than an expectation, because indexing an empty list on the next line
      // would be undefined behaviour.
      ASSERT_FALSE(h.notes.empty());
      EXPECT_TRUE(Contains(h.notes[0], "in view and in range")) << h.notes[0];
    }
    clientWaiting |= Contains(c.text, "Wait until the host has mapped the shoe");
    clientLocalizing |= Contains(c.text, "Look at the shoe on the floor");
    if (h.tone == StepTone::Done && c.tone == StepTone::Done) break;
  }
  EXPECT_TRUE(hostMapping);
  EXPECT_TRUE(clientWaiting);
  EXPECT_TRUE(clientLocalizing);
  shell::NextStep done = SharedArNextStep(client, {.stable = "Stable: go on"});
  EXPECT_EQ(done.text, "Stable: go on");
  EXPECT_EQ(done.tone, StepTone::Done);
  ASSERT_EQ(done.notes.size(), 1u);
  EXPECT_TRUE(Contains(done.notes[0], "Host Peer: ")) << done.notes[0];
  EXPECT_TRUE(Contains(done.notes[0], ": Stable")) << done.notes[0];
}

TEST(SharedArGuidance, HintTurnsTheUserTowardsTheObject) {
  SharedArScenePhones phones(BuildSharedArSessionScene);
  auto& app = *phones.pair.host.app;
  auto& rig = phones.pair.host.device().cameraRig();
  const engine::Vector3 shoe = arplatform::test::ShoePosition();
  struct Case {
    engine::Vector3 position;
    float yawOffset;
    const char* expected;
  } cases[] = {
      {{0.9f, 1.3f, -3.0f}, 0.0f, "in view and in range"},
      {{0.9f, 1.3f, -3.0f}, -90.0f, "to your right: turn right"},
      {{0.9f, 1.3f, -3.0f}, 90.0f, "to your left: turn left"},
      {{0.9f, 0.6f, -1.2f}, 0.0f, "too close: step back"},
  };
  for (const Case& c : cases) {
    float yaw = 0, pitch = 0;
    // The angles aim straight at the shoe, so yawOffset alone decides the side: -90 turns the
    // camera left of it, which leaves the shoe to the right.
    arplatform::sim::CameraPose::LookAngles(c.position, shoe, yaw, pitch);
    rig.SetPose({c.position, yaw + c.yawOffset, pitch, 0.0f});
    std::string hint = FeatureObjectHint(app);
    EXPECT_TRUE(Contains(hint, c.expected)) << hint;
  }
  // Seen from the north side of the room the same shoe lies beyond the table.
  engine::Vector3 north{0.2f, 1.4f, 2.0f};
  float yaw = 0, pitch = 0;
  arplatform::sim::CameraPose::LookAngles(north, shoe, yaw, pitch);
  rig.SetPose({north, yaw, pitch, 0.0f});
  EXPECT_EQ(DescribeFeatureObject(app), "the shoe on the floor, behind the table");
}

}  // namespace
}  // namespace Korvel::TORVExamples
