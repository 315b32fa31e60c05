// Start poses in the default living room: the Pong players face each other across a court that
// fits the floor, the shared-AR phones all face the object they must map, and other scenes (or a
// room without a floor or such an object) keep the window's default.
#include "app/scene_start_poses.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/window_camera.h"
#include "arplatform/sim/environment_library.h"
#include "networking/pong/pong_court.h"

namespace torv {
namespace {

using arplatform::sim::CameraPose;
using arplatform::sim::World;
using engine::Vector3;
namespace Pong = Korvel::TORVExamples::Pong;

// Where the middle of the view meets the room, and what it hits.
arplatform::sim::WorldHit Aim(const World& room, const CameraPose& pose) {
  arplatform::sim::WorldHit hit;
  EXPECT_TRUE(room.Raycast(pose.position, pose.forward(), 20.0f, hit));
  return hit;
}

float YawDifference(float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)); }

struct CourtCase {
  const char* scene;
  Pong::PongTableSize court;
};

class CourtStart : public ::testing::TestWithParam<CourtCase> {};

TEST_P(CourtStart, PlayersFaceEachOtherAcrossACourtThatFitsTheFloor) {
  const World& room = *World::Default();
  const CourtCase c = GetParam();
  const CameraPose host = SceneStartPose(c.scene, room, 0, 2);
  const CameraPose guest = SceneStartPose(c.scene, room, 1, 2);
  // Headings along the room's long side (z), exactly opposite: the host's session space, and so
  // the court, takes its heading from the host.
  EXPECT_LT(YawDifference(host.yaw, 0), 0.01f);
  EXPECT_LT(YawDifference(guest.yaw, 180), 0.01f);
  // The middle of the host's screen is on the floor where the whole plate lies inside the room.
  const auto aim = Aim(room, host);
  EXPECT_EQ(room.objects()[aim.object].name, "floor");
  const Vector3 centre = aim.point;
  EXPECT_LE(std::fabs(centre.x) + c.court.halfWidth, 2.5f + 1e-3f);
  EXPECT_LE(std::fabs(centre.z) + Pong::PlateHalfLength(c.court), 3.0f + 1e-3f);
  // Each stands behind its own paddle: the host at -z, the other player at +z.
  EXPECT_LT(host.position.z, centre.z - c.court.paddleOffset);
  EXPECT_GT(guest.position.z, centre.z + c.court.paddleOffset);
  EXPECT_NEAR(host.position.x, centre.x, 1e-3f);
  // The other player looks at the shoe (shared AR localizes on it), unhidden by the table.
  EXPECT_EQ(room.objects()[Aim(room, guest).object].name, "shoe");
  // A phone in the first pose alone still gets it (it hosts).
  EXPECT_EQ(SceneStartPose(c.scene, room, 0, 1).position, host.position);
}

INSTANTIATE_TEST_SUITE_P(Pong, CourtStart,
                         ::testing::Values(CourtCase{"Pong", Pong::kPongCourt},
                                           CourtCase{"PongHLAPI", Pong::kPongHLAPICourt}),
                         [](const auto& info) { return std::string(info.param.scene); });

// In every shipped room the shared-AR phones face the room's feature-rich object (the shoe in the
// living room) from places of their own.
TEST(SharedArStart, EveryPhoneFacesTheFeatureRichObjectFromItsOwnPlace) {
  for (const auto& shipped : arplatform::sim::ShippedEnvironments()) {
    const auto world =
        shipped.name == arplatform::sim::kDefaultEnvironmentName ? World::Default() : World::Load(shipped.path);
    const World& room = *world;
    std::string richest;
    float density = 0;
    for (const auto& o : room.objects())
      if (o.featureDensity > density) {
        density = o.featureDensity;
        richest = o.name;
      }
    if (shipped.name == arplatform::sim::kDefaultEnvironmentName) {
      EXPECT_EQ(richest, "shoe");
    }
    for (const char* scene : {"SharedARSession", "PeerSyncState"}) {
      const CameraPose a = SceneStartPose(scene, room, 0, 2);
      const CameraPose b = SceneStartPose(scene, room, 1, 2);
      for (const CameraPose& p : {a, b}) {
        const auto hit = Aim(room, p);
        EXPECT_EQ(room.objects()[hit.object].name, richest) << scene << " in " << shipped.name;
        EXPECT_GT(hit.distance, 1.0f);
        EXPECT_LT(hit.distance, 5.0f);
      }
      EXPECT_GT((a.position - b.position).magnitude(), 0.5f) << scene << " in " << shipped.name;
    }
  }
}

TEST(SceneStart, ARoomsStartSpotWinsForThatSceneAndPhone) {
  arplatform::sim::EnvironmentDescription description = World::Default()->description();
  description.spots.push_back({"start_Pong_2", {1, 1.3f, 2}, true, 180, 20, 0});
  description.spots.push_back({"start_HitTester_1", {0, 1.4f, 0}, false, 0, 0, 0});  // a point: no pose
  const auto room = World::Create(description);
  const CameraPose guest = SceneStartPose("Pong", *room, 1, 2);
  EXPECT_EQ(guest.position, (Vector3{1, 1.3f, 2}));
  EXPECT_EQ(guest.yaw, 180.0f);
  EXPECT_EQ(guest.pitch, 20.0f);
  EXPECT_EQ(SceneStartPose("Pong", *room, 0, 2).position, SceneStartPose("Pong", *World::Default(), 0, 2).position)
      << "the host keeps the worked-out place";
  EXPECT_EQ(SceneStartPose("HitTester", *room, 0, 1).position, room->description().camera.position);
}

TEST(SceneStart, OtherScenesAndBareRoomsKeepTheDefault) {
  const World& room = *World::Default();
  const auto expectDefault = [](const CameraPose& got, const CameraPose& want) {
    EXPECT_EQ(got.position, want.position);
    EXPECT_EQ(got.yaw, want.yaw);
    EXPECT_EQ(got.pitch, want.pitch);
  };
  expectDefault(SceneStartPose("HitTester", room, 1, 2),
                WindowCameraControls::StartPose(room.description().camera, 1, 2));
  // A third Pong phone watches from the default place.
  expectDefault(SceneStartPose("Pong", room, 2, 3), WindowCameraControls::StartPose(room.description().camera, 2, 3));
  // An empty room has no floor to put a court on and no object to face.
  const auto bare = World::Create({});
  for (const char* scene : {"Pong", "SharedARSession"})
    expectDefault(SceneStartPose(scene, *bare, 1, 2),
                  WindowCameraControls::StartPose(bare->description().camera, 1, 2));
}

}  // namespace
}  // namespace torv
