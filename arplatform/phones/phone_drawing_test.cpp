#include "arplatform/phones/phone_drawing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "arplatform/markers/code_pose.h"
#include "arplatform/markers/qr_code.h"

namespace arplatform::sim {
namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

// A quarter-resolution screen picture: white, with `code` drawn over the screen's full width
// less a margin; `side` receives the code's side in screen pixels (logical, 1080 wide).
ScreenImage ScreenWithCode(const QrModules& code, const PhoneGeometry& g, float& sidePixels, Vector2& centrePixels) {
  QrPicture p = DrawQrCode(code, g.screenWidthPixels / 4, g.screenHeightPixels / 4, 8);
  sidePixels = 4.0f * static_cast<float>(p.side);
  centrePixels = {4.0f * (static_cast<float>(p.left) + 0.5f * p.side), 4.0f * (static_cast<float>(p.top) + 0.5f * p.side)};
  return {.width = p.width, .height = p.height, .gray = std::move(p.gray)};
}

vision::CameraImage EmptyPicture(int width, int height) {
  vision::CameraImage image;
  image.intrinsics = vision::PinholeIntrinsics::FromVerticalFov(62.0f, width, height);
  image.gray.assign(static_cast<size_t>(width) * height, 120);
  image.depth.assign(image.gray.size(), 0.0f);
  return image;
}

TEST(PhoneGeometry, ScreenPixelsMapToTheFrontFaceBelowTheCamera) {
  const PhoneGeometry g = PhoneGeometry::ForScreen({.width = 1080, .height = 1920, .dpi = 420});
  EXPECT_NEAR(g.screenWidthMetres(), 1080 / 420.0f * 0.0254f, 1e-6f);
  const Vector2 centre = g.PixelToScreenMetres({540, 960});
  EXPECT_NEAR(centre.x, 0, 1e-6f);
  EXPECT_NEAR(centre.y, 0, 1e-6f);
  const Vector2 topLeft = g.PixelToScreenMetres({0, 0});
  EXPECT_LT(topLeft.x, 0);
  EXPECT_GT(topLeft.y, 0);
  const Vector2 back = g.ScreenMetresToPixel(topLeft);
  EXPECT_NEAR(back.x, 0, 1e-3f);
  EXPECT_NEAR(back.y, 0, 1e-3f);
  const Vector3 p = g.ScreenMetresToCamera(topLeft);
  EXPECT_FLOAT_EQ(p.z, -g.thicknessMetres);
  EXPECT_LT(p.y, 0);  // the screen hangs below the lens
  EXPECT_GT(g.bodyMax().y, p.y);
  // A density out of range keeps the default geometry.
  EXPECT_EQ(PhoneGeometry::ForScreen({.width = 1080, .height = 1920, .dpi = 0}).dpi, 420.0f);
}

// A phone lying flat with its code on screen, seen by another camera: the code decodes from the
// picture's pixels and its pose comes out within 3 cm and 3 degrees of the truth; seen straight
// on, a small square's tilt is ambiguous to a few degrees (alignment takes its tilt from gravity).
TEST(PhoneDrawing, ACodeOnAPhoneScreenIsReadAndPlacedFromAnotherCamera) {
  const std::string text = "AQEkMGY4ZmFkNWItZDljYi00NjlmLWExNjUtNzA4Njc3Mjg5NTBlAAxIZWxsbyB3b3JsZC4=";
  const QrModules code = EncodeQrCode(text);
  const PhoneGeometry g;
  float side = 0;
  Vector2 centre;
  const ScreenImage screen = ScreenWithCode(code, g, side, centre);
  const float sideMetres = side / g.dpi * 0.0254f;
  // The host lies flat on a table (camera looking down), its screen up.
  const Matrix4x4 host = Matrix4x4::TRS({0.2f, 0.72f, 1.0f}, Quaternion::Euler(90, 30, 0), Vector3::one());
  const Matrix4x4 codeToWorld = host * Matrix4x4::Translate(g.ScreenMetresToCamera(g.PixelToScreenMetres(centre)));
  const Vector3 codeCentre = codeToWorld.GetPosition();
  const struct {
    const char* name;
    Vector3 offset;  // of the viewer from the code
    float roll;
    float maxDegrees;
  } views[] = {{"from above", {0, 0.5f, 0}, 0, 3}, {"from above, turned", {0, 0.5f, 0}, 70, 3},
               {"head-on, square to the picture", {0, 0.5f, 0}, -30, 6},
               {"at 30 degrees", {0, 0.43f, -0.25f}, 0, 3}, {"from the side", {0.2f, 0.42f, 0.1f}, 20, 3}};
  for (const auto& v : views) {
    const Vector3 eye = codeCentre + v.offset;
    const Quaternion look = Quaternion::LookRotation(codeCentre - eye, {0, 0, 1}) * Quaternion::Euler(0, 0, v.roll);
    const Matrix4x4 viewer = Matrix4x4::TRS(eye, look, Vector3::one());
    vision::CameraImage image = EmptyPicture(720, 1280);
    const PhoneView phone{.cameraToWorld = host, .geometry = g, .screen = &screen};
    DrawPhones({&phone, 1}, viewer, image);
    const auto found = FindQrCodes(image.gray, image.intrinsics.width, image.intrinsics.height);
    ASSERT_EQ(found.size(), 1u) << v.name;
    EXPECT_EQ(found[0].text, text);
    Matrix4x4 codeToCamera;
    float rms = 0;
    ASSERT_TRUE(EstimateCodePose(found[0].corners, sideMetres, image.intrinsics, codeToCamera, rms)) << v.name;
    const Matrix4x4 truth = viewer.inverse() * codeToWorld;
    EXPECT_LT((codeToCamera.GetPosition() - truth.GetPosition()).magnitude(), 0.03f) << v.name;
    EXPECT_LT(Quaternion::Angle(codeToCamera.rotation(), truth.rotation()), v.maxDegrees) << v.name;
    EXPECT_LT(rms, 2.0f) << v.name;
  }
}

TEST(PhoneDrawing, ThingsInFrontHideThePhoneAndAPhoneBehindTheCameraDrawsNothing) {
  const PhoneGeometry g;
  ScreenImage white{.width = 4, .height = 4, .gray = std::vector<uint8_t>(16, 255)};
  // Looking away from the viewer, so its screen faces it; the screen's centre on the viewer's axis.
  const Matrix4x4 host = Matrix4x4::Translate(Vector3(0, 0, 0.5f) - g.screenCentre() + Vector3(0, 0, g.screenCentre().z));
  const PhoneView phone{.cameraToWorld = host, .geometry = g, .screen = &white};
  vision::CameraImage image = EmptyPicture(64, 64);
  DrawPhones({&phone, 1}, Matrix4x4::identity(), image);
  const size_t middle = 32 * 64 + 32;
  EXPECT_EQ(image.gray[middle], 255);  // the screen
  EXPECT_NEAR(image.depth[middle], 0.5f - g.thicknessMetres, 1e-4f);
  vision::CameraImage occluded = EmptyPicture(64, 64);
  occluded.depth.assign(occluded.depth.size(), 0.3f);
  DrawPhones({&phone, 1}, Matrix4x4::identity(), occluded);
  EXPECT_EQ(occluded.gray[middle], 120);
  vision::CameraImage away = EmptyPicture(64, 64);
  DrawPhones({&phone, 1}, Matrix4x4::TRS({0, 0, 1}, Quaternion::identity(), Vector3::one()), away);
  EXPECT_EQ(away.gray, std::vector<uint8_t>(64 * 64, 120));
}

}  // namespace
}  // namespace arplatform::sim
