#include "arplatform/localization/vps_localizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "arplatform/localization/localization_test_support.h"
#include "arplatform/sim/environment_library.h"

using namespace arplatform;
using namespace arplatform::localization;
using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

namespace {

using vps_testing::SofaMap;

LocalizeOutcome LocalizeFrom(const sim::CameraPose& pose, Matrix4x4& trueCameraToMap, float fovDegrees = 60.0f) {
  auto request = vps_testing::PictureRequest(pose, "living_room_sofa", fovDegrees);
  auto features = vision::ExtractFeatures(request.gray.data(), request.intrinsics.width, request.intrinsics.height);
  trueCameraToMap = vps_testing::TrueCameraToMap(pose);
  return Localize(*SofaMap(), features, request.intrinsics);
}

float AngleBetweenDegrees(const Matrix4x4& a, const Matrix4x4& b) {
  return Quaternion::Angle(a.rotation(), b.rotation());
}

}  // namespace

TEST(VpsLocalizer, ViewsOfTheMappedPlaceLocalizeWithinFiveCentimetresAndThreeDegrees) {
  ASSERT_GT(SofaMap()->size(), 1000u);
  // Viewpoints that are not among the map's own: other distances, heights and headings.
  const std::vector<sim::CameraPose> poses = {
      {{-0.3f, 1.4f, 0.9f}, 0, 10},    // facing the sofa from the table side
      {{0.6f, 1.3f, 1.0f}, -35, 15},   // from the right, turned left
      {{-1.2f, 1.6f, 1.2f}, 40, 20},   // from the left, looking down more
      {{-0.1f, 1.2f, 1.4f}, 5, 5, 8},  // rolled a little
  };
  for (const auto& pose : poses) {
    Matrix4x4 truth;
    auto out = LocalizeFrom(pose, truth);
    ASSERT_TRUE(out.localized) << out.reason << ": " << out.message;
    EXPECT_LT((out.cameraToMap.GetPosition() - truth.GetPosition()).magnitude(), 0.05f);
    EXPECT_LT(AngleBetweenDegrees(out.cameraToMap, truth), 3.0f);
    EXPECT_GT(out.confidence, 0.3f) << out.inliers << " of " << out.matches << " of " << out.features;
    EXPECT_LE(out.confidence, 1.0f);
  }
}

// Every mapped place of the shipped rooms besides the living room (whose sofa the tests above
// cover) localizes a phone in front of it (a place faces its local +z), from a viewpoint that is
// none of its map's own.
TEST(VpsLocalizer, EveryPlaceOfTheOtherShippedRoomsLocalizes) {
  for (const auto& shipped : sim::ShippedEnvironments()) {
    if (shipped.name == sim::kDefaultEnvironmentName) continue;
    const auto world = sim::World::Load(shipped.path);
    ASSERT_FALSE(world->description().places.empty()) << shipped.name;
    for (const auto& place : world->description().places) {
      const VpsMap map = BuildVpsMap(*world, place);
      const Vector3 toViewer = Quaternion::Euler(0, 15, 0) * (place.rotation * Vector3{0, 0, -1});
      const Vector3 eye = place.position + toViewer * (0.78f * place.radius);
      sim::CameraPose pose{{eye.x, 1.35f, eye.z}, 0, 0};
      sim::CameraPose::LookAngles(pose.position, place.position, pose.yaw, pose.pitch);
      LocalizeRequest request;
      request.intrinsics = vision::PinholeIntrinsics::FromVerticalFov(60.0f, 360, 640);
      vision::CameraImage image;
      vision::RenderCameraImage(*world, pose.matrix(), request.intrinsics, image, false, 30.0f, *test::TestTasks());
      auto features = vision::ExtractFeatures(image.gray.data(), request.intrinsics.width, request.intrinsics.height);
      const auto out = Localize(map, features, request.intrinsics);
      ASSERT_TRUE(out.localized) << place.identifier << ": " << out.reason << ": " << out.message;
      const Matrix4x4 truth = Matrix4x4::TRS(place.position, place.rotation, Vector3::one()).inverse() * pose.matrix();
      EXPECT_LT((out.cameraToMap.GetPosition() - truth.GetPosition()).magnitude(), 0.1f) << place.identifier;
    }
  }
}

TEST(VpsLocalizer, LookingAwayFromThePlaceFails) {
  // None of these views shows the sofa.
  for (const auto& pose : std::vector<sim::CameraPose>{
           {{-0.3f, 1.4f, 0.9f}, 180, 10},  // the opposite wall
           {{0.0f, 1.4f, 0.0f}, 0, 85},     // the floor, whose repeated texture the map also holds
           {{0.5f, 1.4f, 0.5f}, 0, 89},
           {{-1.0f, 1.4f, 1.5f}, 200, 30},
           {{1.0f, 1.4f, -1.0f}, -90, 0},  // a side wall
           {{0.0f, 1.4f, 1.0f}, 0, -80},   // the ceiling
       }) {
    Matrix4x4 truth;
    auto out = LocalizeFrom(pose, truth);
    EXPECT_FALSE(out.localized) << out.inliers << " inliers of " << out.matches << " matches";
    EXPECT_FALSE(out.reason.empty());
    EXPECT_FALSE(out.message.empty());
  }
}

TEST(VpsLocalizer, TexturesRepeatedAwayFromThePlaceAreNotThePlace) {
  // Facing away from the sofa, these lenses see textures that recur in the map; their matches
  // agree on a pose (dozens of inliers) that looks at almost nothing of the map.
  for (float fov : {60.0f, 62.0f, 65.0f})
    for (float yaw : {180.0f, 190.0f}) {
      Matrix4x4 truth;
      auto out = LocalizeFrom({{-0.3f, 1.4f, 0.9f}, yaw, 10}, truth, fov);
      EXPECT_FALSE(out.localized) << fov << "° lens, yaw " << yaw << ": " << out.inliers << " inliers, "
                                  << out.predicted << " map points in view";
      if (out.inliers >= 35) {
        EXPECT_EQ(out.reason, "PoseRejected") << out.message;
      }
    }
}

TEST(VpsLocalizer, TooFewFeaturesFailWithTheirReason) {
  vision::ImageFeatures none;
  auto k = vision::PinholeIntrinsics::FromVerticalFov(60.0f, 360, 640);
  auto out = Localize(*SofaMap(), none, k);
  EXPECT_FALSE(out.localized);
  EXPECT_EQ(out.reason, "NotEnoughFeatures");
  ASSERT_TRUE(out.failedCheck);
  EXPECT_EQ(out.failedCheck->name, "features");
  EXPECT_EQ(out.failedCheck->value, 0.0f);
  EXPECT_EQ(out.failedCheck->limit, 20.0f);
  EXPECT_FALSE(out.distance);
}

TEST(VpsLocalizer, AFailureNamesItsCheckWithItsNumbers) {
  // Facing the sofa from 3.5 m: the pose is found and right, but outside the place's region.
  Matrix4x4 truth;
  auto far = LocalizeFrom({{0.0f, 1.4f, -1.2f}, 0, 15}, truth);
  ASSERT_FALSE(far.localized);
  EXPECT_EQ(far.reason, "PoseRejected");
  ASSERT_TRUE(far.failedCheck) << far.message;
  EXPECT_EQ(far.failedCheck->name, "region") << far.message;
  EXPECT_FLOAT_EQ(far.failedCheck->limit, 3.0f);  // 1.5 radii of 2 m
  ASSERT_TRUE(far.distance);
  EXPECT_NEAR(*far.distance, truth.GetPosition().magnitude(), 0.2f);
  EXPECT_FLOAT_EQ(far.failedCheck->value, *far.distance);
  EXPECT_NE(far.message.find("outside its region of 3.0 m"), std::string::npos) << far.message;

  // Facing away: whatever check turns it away, it says what it measured against what limit.
  auto away = LocalizeFrom(vps_testing::FacingAway(), truth);
  ASSERT_FALSE(away.localized);
  ASSERT_TRUE(away.failedCheck);
  const std::string& check = away.failedCheck->name;
  EXPECT_TRUE(check == "matches" || check == "inliers" || check == "inView" || check == "seen") << check;
  EXPECT_LT(away.failedCheck->value, away.failedCheck->limit) << check;
}
