/*
 * Checks the renderer against the default world: depths must lead back to the surfaces hit,
 * pictures and ORB features must not vary with the pool's size, and unusable intrinsics must yield
 * black. The first two tests share one camera pose facing a textured wall.
 */
#include "arplatform/vision/camera_image.h"
#include "arplatform/vision/opencv_threads.h"

#include <gtest/gtest.h>

#include "arplatform/sim/camera_pose.h"
#include "arplatform/sim/world.h"
#include "arplatform/vision/image_features.h"

using namespace arplatform;
using engine::Vector3;

namespace {

// Looking at the sofa wall's poster from 1.5 m.
sim::CameraPose PosterView() { return {{-0.3f, 1.4f, 1.5f}, 0, 0}; }

}  // namespace

// The last check tells depth from ray length: row 100 looks up by about 59.5 / 307 = 0.19, so the
// ray to a wall 1.495 m ahead is about 1.523 m long, outside the 0.02 tolerance.
TEST(CameraImage, DepthUnprojectsOntoTheSurfaceTheRayHit) {
  const auto& world = *sim::World::Default();
  auto k = vision::PinholeIntrinsics::FromVerticalFov(55, 180, 320);
  vision::CameraImage image;
  engine::Matrix4x4 pose = PosterView().matrix();
  vision::RenderCameraImage(world, pose, k, image, true);
  ASSERT_EQ(image.gray.size(), 180u * 320u);
  for (auto [c, r] : std::vector<std::pair<int, int>>{{90, 160}, {10, 10}, {170, 300}, {45, 250}}) {
    float d = image.DepthAt(c, r);
    ASSERT_GT(d, 0.0f);
    // The half pixel matches the centre the renderer cast through.
    Vector3 world_point = pose.MultiplyPoint3x4(image.Unproject(c + 0.5f, r + 0.5f, d));
    sim::WorldHit hit;
    Vector3 origin = pose.GetPosition();
    ASSERT_TRUE(world.Raycast(origin, (world_point - origin).normalized(), 30.0f, hit));
    EXPECT_NEAR((hit.point - world_point).magnitude(), 0.0f, 2e-3f) << c << "," << r;
  }
  // The top half (the wall with the poster) lies beyond the bottom half's floor near the camera.
  EXPECT_NEAR(image.DepthAt(90, 100), 2.995f - 1.5f, 0.02f);
}

// Grey pictures are compared first, so a difference in descriptors can be told from one in
// rendering.
TEST(CameraImage, TexturedViewsGiveRepeatableFeaturesAndTheThreadCountChangesNothing) {
  const auto& world = *sim::World::Default();
  auto k = vision::PinholeIntrinsics::FromVerticalFov(55, 360, 640);
  vision::CameraImage one, four;
  engine::TaskPool pool1(1), pool4(4);
  vision::RenderCameraImage(world, PosterView().matrix(), k, one, false, 30.0f, pool1);
  vision::RenderCameraImage(world, PosterView().matrix(), k, four, false, 30.0f, pool4);
  EXPECT_EQ(one.gray, four.gray);
  vision::ImageFeatures a, b;
  {
    // Scoped so that this pool is released from OpenCV before the next block sets the other.
    vision::OpenCVThreads openCV(pool1);
    a = vision::ExtractFeatures(one.gray.data(), k.width, k.height);
  }
  {
    vision::OpenCVThreads openCV(pool4);
    b = vision::ExtractFeatures(four.gray.data(), k.width, k.height);
  }
  // Keeps the descriptor comparison from passing on two empty sets.
  EXPECT_GT(a.size(), 300u);
  EXPECT_EQ(a.descriptors, b.descriptors);
  EXPECT_EQ(vision::ExtractFeatures(one.gray.data(), 20, 20).size(), 0u);
}

TEST(CameraImage, InvalidIntrinsicsGiveABlackPicture) {
  // The zero focal lengths are what fail here; a principal point at 0, 0 and a size of 8 are
  // within range.
  vision::PinholeIntrinsics k{0, 0, 0, 0, 8, 8};
  EXPECT_FALSE(k.IsValid());
  vision::CameraImage image;
  vision::RenderCameraImage(*sim::World::Default(), engine::Matrix4x4::identity(), k, image, true);
  EXPECT_EQ(image.gray, std::vector<uint8_t>(64, 0));
}
