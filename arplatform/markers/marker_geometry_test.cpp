/*
 * Pins down the marker geometry codec and the pose maths that uses it. A valid square is encoded,
 * decoded and compared with bytes written straight from the field description, then damaged to see
 * the decoder's refusals. The alignment test works backwards from a known host-to-session
 * transform: it composes the sighting a scanner would have and expects that transform back, with
 * and without gravity alignment.
 */
#include "arplatform/markers/marker_geometry.h"

#include <gtest/gtest.h>

#include <bit>

namespace arplatform {
namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

// Corners run top-left, top-right, bottom-right, bottom-left with y up, the order the message
// needs. They share the centre's z, so the code's frame has no rotation against the camera.
MarkerGeometry Square(Vector3 centre, float side) {
  const float h = side / 2;
  return {
      {centre + Vector3(-h, h, 0), centre + Vector3(h, h, 0), centre + Vector3(h, -h, 0), centre + Vector3(-h, -h, 0)}};
}

TEST(MarkerGeometry, RoundTripsAndGivesTheCodesFrame) {
  const MarkerGeometry g = Square({0, -0.06f, -0.008f}, 0.05f);
  const auto bytes = EncodeMarkerGeometry(g);
  ASSERT_EQ(bytes.size(), 49u);
  EXPECT_EQ(bytes[0], 1);
  MarkerGeometry back;
  std::string why;
  ASSERT_TRUE(DecodeMarkerGeometry(bytes, back, why)) << why;
  // Comparing re-encoded bytes checks the coordinates bit for bit, with no float tolerance.
  EXPECT_EQ(EncodeMarkerGeometry(back), bytes);
  const Matrix4x4 frame = back.CodeToCamera();
  EXPECT_NEAR((frame.GetPosition() - Vector3(0, -0.06f, -0.008f)).magnitude(), 0, 1e-6f);
  EXPECT_NEAR(Quaternion::Angle(frame.rotation(), Quaternion::identity()), 0, 0.01f);  // the camera's axes
  EXPECT_NEAR(back.side(), 0.05f, 1e-6f);
}

TEST(MarkerGeometry, TheMessageIsItsDescription) {
  static_assert(engine::wire::DescribesEveryMember<MarkerGeometryMessage>);
  const auto sample = engine::wire::SampleOf<MarkerGeometryMessage>();
  std::vector<uint8_t> bytes;
  engine::BigEndianWriter w(bytes);
  engine::wire::WriteFields(w, sample);
  EXPECT_EQ(bytes.size(), MarkerGeometryMessage::kBytes);
  EXPECT_EQ(EncodeMarkerGeometry(MarkerGeometry{sample.corners}), bytes);
}

TEST(MarkerGeometry, RefusesBytesThatAreNotAGeometry) {
  const auto good = EncodeMarkerGeometry(Square({0, 0, 0}, 0.05f));
  // Overwrites one big-endian float in a copy of the valid message. Floats are counted across
  // corners, three to a corner, after the version byte: index 4 is the second corner's y, at bytes
  // 17 to 20.
  auto setFloat = [&](size_t index, float v) {
    auto b = good;
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[1 + index * 4 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    return b;
  };
  auto version = good;
  version[0] = 2;
  // Moving the second corner's x from 0.025 to 0.03 stretches the top edge from 50 to 55 mm, past
  // the 2 % tolerance. The 1 mm square can come from the encoder because only decoding checks the
  // side.
  const struct {
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {{{}, "expected 49 bytes, got 0"},
               {std::vector<uint8_t>(good.begin(), good.end() - 1), "expected 49 bytes, got 48"},
               {version, "unknown version 2"},
               {setFloat(4, std::numeric_limits<float>::quiet_NaN()), "a corner y is not a finite number"},
               {setFloat(0, 3.0f), "a corner x is beyond 1"},
               {setFloat(3, 0.03f), "not a square"},
               {EncodeMarkerGeometry(Square({0, 0, 0}, 0.001f)), "a side of"}};
  for (const auto& c : cases) {
    MarkerGeometry g;
    std::string why;
    EXPECT_FALSE(DecodeMarkerGeometry(c.bytes, g, why)) << c.reason;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
}

// The host's space as the scanner's session sees it: a code seen from both sides gives back the
// offset between the two spaces.
TEST(MarkerGeometry, HostToSessionRecoversTheOffsetBetweenTheSpaces) {
  const Matrix4x4 hostToSessionTruth = Matrix4x4::TRS({0.4f, -0.1f, 1.2f}, Quaternion::Euler(0, 70, 0), Vector3::one());
  const Matrix4x4 hostCamera = Matrix4x4::TRS({0.1f, 0.7f, 0.3f}, Quaternion::Euler(90, 15, 0), Vector3::one());
  const Matrix4x4 codeToHostCamera = Square({0, -0.06f, -0.008f}, 0.05f).CodeToCamera();
  // Reads right to left: code to host camera, to host space, to session. The true turn is purely
  // about y, so gravity alignment discards nothing and both modes must agree.
  const Matrix4x4 codeToSession = hostToSessionTruth * hostCamera * codeToHostCamera;
  for (bool gravityAligned : {false, true}) {
    const Matrix4x4 found = HostToSession(codeToSession, hostCamera, codeToHostCamera, gravityAligned);
    EXPECT_NEAR((found.GetPosition() - hostToSessionTruth.GetPosition()).magnitude(), 0, 1e-5f);
    EXPECT_NEAR(Quaternion::Angle(found.rotation(), hostToSessionTruth.rotation()), 0, 0.02f);
  }
  // A sighting whose tilt is 5 degrees off: the gravity-aligned alignment keeps the vertical and
  // the code's centre, so a point a metre from the code moves by millimetres, not centimetres.
  const Matrix4x4 tilted = codeToSession * Matrix4x4::Rotate(Quaternion::Euler(5, 0, 0));
  // The host camera is pitched by 90 degrees, so the code lies flat and this point is a metre away
  // horizontally. Tilting about the code's x axis by 5 degrees swings it by 2 sin(2.5°), about
  // 0.087 m, which is why the full alignment must miss by more than 0.05 m.
  const Vector3 far = (hostCamera * codeToHostCamera).MultiplyPoint3x4({0, 1.0f, 0});
  const Vector3 truthFar = hostToSessionTruth.MultiplyPoint3x4(far);
  const Matrix4x4 full = HostToSession(tilted, hostCamera, codeToHostCamera, false);
  const Matrix4x4 level = HostToSession(tilted, hostCamera, codeToHostCamera, true);
  EXPECT_GT((full.MultiplyPoint3x4(far) - truthFar).magnitude(), 0.05f);
  EXPECT_LT((level.MultiplyPoint3x4(far) - truthFar).magnitude(), 0.005f);
  EXPECT_NEAR(level.MultiplyVector({0, 1, 0}).y, 1.0f, 1e-5f);

  const Matrix4x4 a = Matrix4x4::TRS({0, 0, 0}, Quaternion::Euler(0, 10, 0), Vector3::one());
  const Matrix4x4 b = Matrix4x4::TRS({0.2f, 0, 0}, Quaternion::Euler(0, 20, 0), Vector3::one());
  const Matrix4x4 mean = MeanPose(std::vector<Matrix4x4>{a, b});
  EXPECT_NEAR(mean.GetPosition().x, 0.1f, 1e-6f);
  EXPECT_NEAR(Quaternion::Angle(mean.rotation(), Quaternion::Euler(0, 15, 0)), 0, 0.02f);
}

}  // namespace
}  // namespace arplatform
