/*
 * Pins down the conventions of the math types: rotation order and direction, matrix layout and
 * composition, hue conversion, and the repeatability and bounds of the random generator. Rotations
 * are compared by the angle between them and vectors within a tolerance, because most results
 * carry rounding error. Exact equality is kept for values that should come through untouched.
 */
#include <gtest/gtest.h>

#include "engine/core/color.h"
#include "engine/core/matrix4x4.h"
#include "engine/core/quaternion.h"
#include "engine/core/random.h"

using namespace engine;

namespace {

void ExpectNear(Vector3 a, Vector3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Compares by angle in degrees, not by component, since a quaternion and its negation describe the
// same rotation.
bool SameRotation(Quaternion a, Quaternion b) { return Quaternion::Angle(a, b) < 0.05f; }

}  // namespace

TEST(Quaternion, EulerAppliesZThenXThenY) {
  Quaternion q = Quaternion::Euler(30, 45, 60);
  // The rightmost factor acts first, so this product turns about z, then x, then y.
  Quaternion expected = Quaternion::AngleAxis(45, Vector3::up()) * Quaternion::AngleAxis(30, Vector3::right()) *
                        Quaternion::AngleAxis(60, Vector3::forward());
  EXPECT_TRUE(SameRotation(q, expected));
}

TEST(Quaternion, YawTurnsForwardTowardsRightAndPitchLooksDown) {
  ExpectNear(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right());
  ExpectNear(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down());
  ExpectNear(Quaternion::Euler(0, 0, 90) * Vector3::right(), Vector3::up());
}

TEST(Quaternion, EulerAnglesRoundTripIntoZeroTo360) {
  struct Case {
    Vector3 in;
    Vector3 out;
  };
  // Negative angles come back wrapped, -10 as 350, and 370 comes back as 10. Every pitch here lies
  // within 90 degrees of level, where the three angles can be recovered without switching to an
  // equivalent triple.
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}},         {{10, 20, 30}, {10, 20, 30}},     {{-10, -20, -30}, {350, 340, 330}},
      {{45, 370, 0}, {45, 10, 0}},    {{80, 200, 100}, {80, 200, 100}}, {{0, 180, 0}, {0, 180, 0}},
      {{300, 0, 0}, {300, 0, 0}},     {{0, 0, 359}, {0, 0, 359}},
  };
  for (const auto& c : cases) {
    Vector3 e = Quaternion::Euler(c.in).eulerAngles();
    ExpectNear(e, c.out, 2e-3f);
    EXPECT_TRUE(SameRotation(Quaternion::Euler(e), Quaternion::Euler(c.in)));
  }
}

// At a pitch of 90 yaw and roll turn about the same line, so only their difference, here 30 - 40 =
// -10, is determined. The test therefore checks the pitch and the rebuilt rotation, not the
// original yaw and roll.
TEST(Quaternion, EulerAnglesAtGimbalLockStillRebuildTheRotation) {
  Quaternion q = Quaternion::Euler(90, 30, 40);
  Vector3 e = q.eulerAngles();
  EXPECT_NEAR(e.x, 90, 0.05f);
  EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q));
}

TEST(Quaternion, LookRotationPointsForwardWithUpKept) {
  const Vector3 dirs[] = {{1, 0, 0}, {0, 0, -1}, {1, 1, 1}, {-2, 0.5f, 3}};
  for (Vector3 d : dirs) {
    Quaternion q = Quaternion::LookRotation(d);
    ExpectNear(q * Vector3::forward(), d.normalized());
    EXPECT_NEAR((q * Vector3::right()).y, 0.0f, 1e-5f);  // no roll
    EXPECT_GT((q * Vector3::up()).y, 0.0f);
  }
  // Looking straight up leaves the roll undetermined, so only the forward direction is checked.
  ExpectNear(Quaternion::LookRotation(Vector3::up()) * Vector3::forward(), Vector3::up());
  // A zero direction has no heading and must give identity exactly.
  EXPECT_EQ(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Quaternion, FromToRotationMapsFromOntoTo) {
  // Besides an ordinary quarter turn, the pairs cover opposite vectors, where the rotation axis is
  // not unique, vectors of unequal length, and identical vectors.
  const std::pair<Vector3, Vector3> pairs[] = {
      {{1, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 0, -1}}, {{1, 2, 3}, {-3, 1, 0}}, {{0, 1, 0}, {0, 1, 0}}};
  for (auto [from, to] : pairs) ExpectNear(Quaternion::FromToRotation(from, to) * from.normalized(), to.normalized());
}

TEST(Quaternion, SlerpHalfwayIsHalfTheAngle) {
  Quaternion a = Quaternion::identity();
  Quaternion b = Quaternion::Euler(0, 90, 0);
  EXPECT_NEAR(Quaternion::Angle(a, Quaternion::Slerp(a, b, 0.5f)), 45.0f, 0.01f);
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));  // clamped
}

TEST(Quaternion, AngleAxisRoundTrip) {
  float angle;
  Vector3 axis;
  // The axis goes in with length √2 and is expected back with unit length.
  Quaternion::AngleAxis(70, Vector3{1, 1, 0}).ToAngleAxis(angle, axis);
  EXPECT_NEAR(angle, 70, 1e-3f);
  ExpectNear(axis, Vector3{1, 1, 0}.normalized());
}

TEST(Matrix4x4, TRSKeepsTranslationInLastColumnAndRotationInUpper3x3) {
  Vector3 t{1, 2, 3};
  Quaternion r = Quaternion::Euler(10, 20, 30);
  Matrix4x4 m = Matrix4x4::TRS(t, r, Vector3{2, 2, 2});
  EXPECT_EQ(m(0, 3), 1.0f);
  EXPECT_EQ(m(1, 3), 2.0f);
  EXPECT_EQ(m(2, 3), 3.0f);
  EXPECT_EQ(m.GetPosition(), t);
  EXPECT_TRUE(SameRotation(m.rotation(), r));
  ExpectNear(m.lossyScale(), {2, 2, 2});
  // Scale acts first, then rotation, then translation: (0, 0, 1) grows to (0, 0, 2) before r turns
  // it and t moves it.
  ExpectNear(m.MultiplyPoint3x4({0, 0, 1}), t + r * Vector3{0, 0, 2});
  ExpectNear(m.inverse().MultiplyPoint3x4(m.MultiplyPoint3x4({4, 5, 6})), {4, 5, 6});
}

TEST(Matrix4x4, ProductComposesTransforms) {
  Matrix4x4 a = Matrix4x4::Translate({1, 0, 0});
  Matrix4x4 b = Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0));
  // b acts first and turns (0, 0, 1) to (1, 0, 0), then a shifts it to (2, 0, 0). The opposite
  // order would give (1, 0, -1).
  ExpectNear((a * b).MultiplyPoint3x4({0, 0, 1}), {2, 0, 0});
}

TEST(Color, HSVToRGBPrimaries) {
  struct Case {
    float h, s, v;
    Color rgb;
  };
  // Hue is a fraction of a full turn, so thirds land on the primaries and 0.5 on cyan. With zero
  // saturation the hue has no effect and the result is grey.
  const Case cases[] = {{0, 1, 1, {1, 0, 0}},          {1.0f / 3, 1, 1, {0, 1, 0}}, {2.0f / 3, 1, 1, {0, 0, 1}},
                        {0.5f, 1, 0.5f, {0, 0.5f, 0.5f}}, {0.3f, 0, 0.7f, {0.7f, 0.7f, 0.7f}}};
  for (const auto& c : cases) {
    Color out = Color::HSVToRGB(c.h, c.s, c.v);
    EXPECT_NEAR(out.r, c.rgb.r, 1e-5f);
    EXPECT_NEAR(out.g, c.rgb.g, 1e-5f);
    EXPECT_NEAR(out.b, c.rgb.b, 1e-5f);
    EXPECT_EQ(out.a, 1.0f);
  }
}

TEST(Random, SameSeedSameSequenceAndRangesHold) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    uint32_t va = a.NextUInt();
    EXPECT_EQ(va, b.NextUInt());
    differs |= va != c.NextUInt();
    float f = a.Value();
    // The result is dropped, but b must draw as often as a, or the next NextUInt comparison would
    // be out of step.
    b.Value();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    int r = a.Range(-3, 4);
    b.Range(-3, 4);
    EXPECT_GE(r, -3);
    EXPECT_LT(r, 4);
  }
  EXPECT_TRUE(differs);
  // An empty range returns its lower bound.
  EXPECT_EQ(a.Range(5, 5), 5);
}
