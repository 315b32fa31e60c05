#include "arplatform/depth_buffer_processor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "arplatform/ar_test_support.h"

namespace arplatform {
namespace {

using engine::Vector2;
using engine::Vector3;
using test::ARDevice;

// A session with depth, its processor fed with every frame.
struct DepthRig {
  ARDevice d;
  std::shared_ptr<ARSession> session;
  DepthBufferProcessor processor;
  std::vector<bool> keyFrames;
  engine::Subscription frames, stream;

  DepthRig(Vector3 position, float yaw, float pitch, InterpolationMode mode) : processor(mode) {
    d.Pose(position, yaw, pitch);
    session = d.factory().Create();
    frames = session->frameUpdated().Subscribe([this](const ARFrame& f) { processor.ProcessFrame(f); });
    stream = processor.awarenessStreamUpdated().Subscribe(
        [this](const DepthBufferProcessor::StreamUpdate& u) { keyFrames.push_back(u.isKeyFrame); });
    session->Run({.isDepthEnabled = true, .depthTargetFrameRate = 30});
    d.Frames(3);
  }
  // Depth along the camera's forward axis to the plane z = wallZ, through a touch pixel.
  float ExpectedDepthToWall(Vector2 pixel, float wallZ) {
    const ARCamera& camera = session->currentFrame()->camera();
    Vector3 dir = camera.ViewportDirection({(pixel.x + 0.5f) / 1080.0f, (pixel.y + 0.5f) / 1920.0f});
    Vector3 worldDir = session->sessionToWorld().MultiplyVector(camera.transform().MultiplyVector(dir));
    Vector3 origin = d.device().cameraRig().pose().position;
    return (wallZ - origin.z) / worldDir.z;  // dir has z = 1 in camera space: t is the depth
  }
};

TEST(DepthBufferProcessor, DepthOnAFlatWallIsWithinACentimetreAndNormalsWithinTwoDegrees) {
  struct Case {
    float yaw;
    InterpolationMode mode;
  };
  // Facing the plain south wall (z = −3) squarely and at an angle, from z = −1.
  for (Case c : {Case{180.0f, InterpolationMode::None}, Case{150.0f, InterpolationMode::Balanced},
                 Case{150.0f, InterpolationMode::Smooth}, Case{205.0f, InterpolationMode::Balanced}}) {
    DepthRig rig({0.3f, 1.4f, -1.0f}, c.yaw, 0.0f, c.mode);
    ASSERT_NE(rig.processor.buffer(), nullptr);
    EXPECT_EQ(rig.processor.buffer()->width(), 256);
    EXPECT_EQ(rig.processor.buffer()->height(), 144);
    for (Vector2 pixel : {Vector2{540, 960}, Vector2{300, 1300}, Vector2{800, 700}, Vector2{123, 1111}}) {
      int x = static_cast<int>(pixel.x), y = static_cast<int>(pixel.y);
      float depth = rig.processor.GetDistance(x, y);
      EXPECT_NEAR(depth, rig.ExpectedDepthToWall(pixel, -3.0f), 0.01f) << ToString(c.mode) << " yaw " << c.yaw;
      Vector3 p = test::ToEnvironment(*rig.session, rig.processor.GetWorldPosition(x, y));
      EXPECT_NEAR(p.z, -3.0f, 0.01f);
      Vector3 n = rig.session->sessionToWorld().MultiplyVector(rig.processor.GetSurfaceNormal(x, y));
      EXPECT_LT(Vector3::Angle(n, Vector3::forward()), 2.0f);
    }
  }
}

TEST(DepthBufferProcessor, KeyFramesComeAtTheTargetRateAndTheSamplerFollowsTheCamera) {
  DepthRig rig({0.0f, 1.4f, -1.0f}, 180.0f, 0.0f, InterpolationMode::None);
  rig.keyFrames.clear();
  rig.d.Frames(6);
  // 30 depth buffers a second at 60 frames a second: every other frame is a key frame.
  EXPECT_EQ(std::count(rig.keyFrames.begin(), rig.keyFrames.end(), true), 3);
  EXPECT_EQ(rig.keyFrames.size(), 6u);

  // Portrait: screen up runs along the buffer's −x; the screen centre is the buffer centre.
  engine::Matrix4x4 m = rig.processor.samplerTransform();
  Vector3 centre = m.MultiplyPoint3x4({0.5f, 0.5f, 0});
  Vector3 top = m.MultiplyPoint3x4({0.5f, 1.0f, 0});
  EXPECT_NEAR(centre.x, 0.5f, 1e-4f);
  EXPECT_NEAR(centre.y, 0.5f, 1e-4f);
  EXPECT_NEAR(top.x, 0.0f, 1e-4f);
  EXPECT_NEAR(top.y, 0.5f, 1e-4f);

  // Between key frames the transform follows a turn of the camera: the wall's depth at the
  // screen centre stays right though the buffer is older than the view.
  for (int i = 0; i < 3 && !rig.keyFrames.back(); ++i) rig.d.Frames(1);
  ASSERT_TRUE(rig.keyFrames.back());
  float before = rig.processor.GetDistance(540, 960);
  rig.d.Pose({0.0f, 1.4f, -1.0f}, 184.0f, 0.0f);  // a turn to the right
  rig.d.Frames(1);
  ASSERT_FALSE(rig.keyFrames.back()) << "this frame brings no buffer";
  EXPECT_GT(rig.processor.samplerTransform()(1, 3), m(1, 3) + 0.01f);
  EXPECT_NEAR(rig.processor.GetDistance(540, 960), before / std::cos(4.0f * engine::Mathf::Deg2Rad), 0.01f);
}

TEST(DepthBufferProcessor, AlignedCopyIsScreenUprightAndMatchesTheBuffer) {
  DepthRig rig({0.0f, 1.4f, -2.2f}, 0.0f, 15.0f, InterpolationMode::None);
  engine::TexturePtr texture;
  rig.processor.CopyToAlignedTextureRFloat(texture, engine::ScreenOrientation::Portrait);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width(), 144);
  EXPECT_EQ(texture->height(), 256);
  EXPECT_EQ(texture->format(), engine::TextureFormat::RFloat);
  // The texture's top-left corner shows what the screen's top-left pixel shows.
  EXPECT_FLOAT_EQ(texture->GetValue(0, 255), rig.processor.GetDistance(0, 1919));
  EXPECT_FLOAT_EQ(texture->GetValue(143, 0), rig.processor.GetDistance(1079, 0));
  engine::Texture2D* first = texture.get();
  rig.processor.CopyToAlignedTextureRFloat(texture, engine::ScreenOrientation::Portrait);
  EXPECT_EQ(texture.get(), first) << "reused";
  rig.processor.CopyToAlignedTextureRFloat(texture, engine::ScreenOrientation::LandscapeLeft);
  EXPECT_EQ(texture->width(), 256);
  EXPECT_EQ(texture->height(), 144);

  DepthBufferProcessor empty;
  engine::TexturePtr none;
  empty.CopyToAlignedTextureRFloat(none, engine::ScreenOrientation::Portrait);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(empty.GetDistance(10, 10), 0.0f);
  EXPECT_EQ(empty.GetWorldPosition(10, 10), Vector3::zero());
}

}  // namespace
}  // namespace arplatform
