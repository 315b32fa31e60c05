#include "engine/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/application.h"

using namespace engine;

namespace {

// An Application with a loaded, empty scene and a small portrait screen.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.AddSceneToBuild("tests/Empty.scene", [](Scene&) {});
    app.LoadScene(0);
    app.Frame(0.0f);
  }
  Camera* MakeCamera(const char* name, Vector3 position, Vector3 euler) {
    GameObject* o = app.CreateObject(name);
    o->transform().position(position);
    o->transform().eulerAngles(euler);
    return o->AddComponent<Camera>();
  }
  static float DistanceToRay(const Ray& ray, Vector3 p) {
    Vector3 d = p - ray.origin;
    return (d - ray.direction * Vector3::Dot(d, ray.direction)).magnitude();
  }

  Application app{ApplicationSettings{.screenWidth = 1080, .screenHeight = 1920}};
};

}  // namespace

TEST_F(CameraTest, ScreenPointsRoundTripThroughTheWorld) {
  Camera* camera = MakeCamera("cam", {1.0f, 1.6f, -3.0f}, {12.0f, 35.0f, 4.0f});
  struct Case {
    float x, y, depth;
  };
  const Case cases[] = {{540, 960, 1.0f}, {0, 0, 0.5f}, {1079, 1919, 3.0f}, {100, 1800, 25.0f}, {900, 200, 400.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " at " << c.depth);
    Vector3 world = camera->ScreenToWorldPoint({c.x, c.y, c.depth});
    Vector3 back = camera->WorldToScreenPoint(world);
    const float tolerance = 1e-3f * std::max(1.0f, c.depth);
    EXPECT_NEAR(back.x, c.x, 0.05f + tolerance);
    EXPECT_NEAR(back.y, c.y, 0.05f + tolerance);
    EXPECT_NEAR(back.z, c.depth, tolerance);
    // The ray through the same pixel passes through that world point, going forward.
    Ray ray = camera->ScreenPointToRay(Vector2{c.x, c.y});
    EXPECT_NEAR(ray.direction.magnitude(), 1.0f, 1e-5f);
    EXPECT_GT(Vector3::Dot(ray.direction, camera->transform().forward()), 0.0f);
    EXPECT_LT(DistanceToRay(ray, world), tolerance);
  }
}

TEST_F(CameraTest, ScreenOriginIsBottomLeftAndFovIsVertical) {
  Camera* camera = MakeCamera("cam", {0, 0, 0}, {0, 0, 0});
  camera->fieldOfView = 60.0f;
  // Straight ahead lands in the centre; right and up in camera space go right and up on screen.
  Vector3 centre = camera->WorldToScreenPoint({0, 0, 10});
  EXPECT_NEAR(centre.x, 540.0f, 1e-3f);
  EXPECT_NEAR(centre.y, 960.0f, 1e-3f);
  EXPECT_NEAR(centre.z, 10.0f, 1e-5f);
  EXPECT_GT(camera->WorldToScreenPoint({1, 0, 10}).x, 540.0f);
  EXPECT_GT(camera->WorldToScreenPoint({0, 1, 10}).y, 960.0f);
  // The top edge of the screen is half the vertical field of view up.
  float top = 10.0f * std::tan(30.0f * Mathf::Deg2Rad);
  EXPECT_NEAR(camera->WorldToScreenPoint({0, top, 10}).y, 1920.0f, 0.01f);
  // The centre ray is the forward axis and starts on the near plane.
  Ray ray = camera->ViewportPointToRay({0.5f, 0.5f, 0});
  EXPECT_NEAR(ray.direction.z, 1.0f, 1e-6f);
  EXPECT_NEAR(ray.origin.z, camera->nearClipPlane, 1e-5f);
  // A point behind the camera reports a negative depth.
  EXPECT_LT(camera->WorldToScreenPoint({0, 0, -2}).z, 0.0f);
}

TEST_F(CameraTest, ViewportDepthIsMeasuredAlongForward) {
  Camera* camera = MakeCamera("cam", {0, 1, 0}, {0, 90, 0});  // looking down +x
  Vector3 p = camera->ViewportToWorldPoint({0.5f, 0.5f, 2.0f});
  EXPECT_NEAR(p.x, 2.0f, 1e-4f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  EXPECT_NEAR(p.z, 0.0f, 1e-4f);
  // Off-centre points keep the same forward distance (a plane, not a sphere).
  Vector3 corner = camera->ViewportToWorldPoint({0.0f, 1.0f, 2.0f});
  EXPECT_NEAR(corner.x, 2.0f, 1e-4f);
}

TEST_F(CameraTest, PixelSizeFollowsTargetOrScreenAndCustomProjectionWins) {
  Camera* camera = MakeCamera("cam", {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(camera->pixelWidth(), 1080);
  EXPECT_EQ(camera->pixelHeight(), 1920);
  camera->targetWidth = 256;
  camera->targetHeight = 144;
  EXPECT_EQ(camera->pixelWidth(), 256);
  EXPECT_NEAR(camera->aspect(), 256.0f / 144.0f, 1e-6f);
  EXPECT_NEAR(camera->WorldToScreenPoint({0, 0, 3}).x, 128.0f, 1e-3f);
  // A principal point off centre (as a phone's intrinsics may have) moves the centre pixel.
  Matrix4x4 p = Matrix4x4::Perspective(50.0f, 256.0f / 144.0f, 0.1f, 100.0f);
  p(0, 2) = -0.1f;  // clip x gains -0.1 z: the optical axis sits at ndc x = -0.1
  camera->projectionMatrix(p);
  EXPECT_NEAR(camera->WorldToViewportPoint({0, 0, 3}).x, 0.45f, 1e-4f);
  Ray ray = camera->ViewportPointToRay({0.45f, 0.5f, 0});
  EXPECT_NEAR(ray.direction.x, 0.0f, 1e-5f);
  camera->ResetProjectionMatrix();
  EXPECT_NEAR(camera->WorldToViewportPoint({0, 0, 3}).x, 0.5f, 1e-5f);
}

TEST_F(CameraTest, MainCameraPrefersTheTaggedActiveOne) {
  EXPECT_EQ(Camera::main(app), nullptr);
  Camera* plain = MakeCamera("plain", {}, {});
  Camera* tagged = MakeCamera("tagged", {}, {});
  EXPECT_EQ(Camera::main(app), plain);
  tagged->gameObject().tag = "MainCamera";
  EXPECT_EQ(Camera::main(app), tagged);
  tagged->enabled(false);
  EXPECT_EQ(Camera::main(app), plain);
  plain->gameObject().SetActive(false);
  EXPECT_EQ(Camera::main(app), nullptr);
  EXPECT_EQ(Camera::main(), nullptr);  // no Application is current here
}
