/*
 * Tests the rigid fit by moving random points with a known transform and comparing the fitted one
 * with it, then feeds the fit and the pose check input they must refuse. The refused cases are
 * built so that each breaks a single condition.
 */
#include "arplatform/sharedar/rigid_alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/core/random.h"

namespace arplatform {
namespace {

using engine::Matrix4x4;
using engine::Quaternion;
using engine::Vector3;

TEST(RigidAlignment, RecoversRotationAndTranslationFromNoisyPoints) {
  struct Case {
    Vector3 translation;
    Vector3 euler;
    float noise;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0.0f},
      {{1.5f, -0.2f, 3.0f}, {0, 137, 0}, 0.0f},
      {{-4, 2, 0.5f}, {20, -75, 10}, 0.002f},
      {{0.1f, 0.1f, 0.1f}, {0, 180, 0}, 0.001f},
  };
  // The fixed seed gives the same points and noise in each run, so the limits below hold or fail
  // repeatably.
  engine::Random random(7);
  for (const Case& c : cases) {
    Matrix4x4 truth = Matrix4x4::TRS(c.translation, Quaternion::Euler(c.euler.x, c.euler.y, c.euler.z), Vector3::one());
    std::vector<PointPair> pairs;
    for (int i = 0; i < 40; ++i) {
      Vector3 p{random.Range(-0.2f, 0.2f), random.Range(0.0f, 0.3f), random.Range(-0.2f, 0.2f)};
      Vector3 n{random.Range(-c.noise, c.noise), random.Range(-c.noise, c.noise), random.Range(-c.noise, c.noise)};
      // Noise is added to the target side only, so the fit cannot be exact when it is above zero.
      pairs.push_back({p, truth.MultiplyPoint3x4(p) + n});
    }
    RigidFit fit;
    ASSERT_TRUE(FitRigidTransform(pairs, fit));
    // The limits grow with the noise: 0.002 m allows 0.006 m of residual, 0.02 m of position error
    // and 1.5° of rotation error.
    EXPECT_LT(fit.rmsErrorMetres, 0.002 + c.noise * 2);
    EXPECT_LT((fit.transform.GetPosition() - c.translation).magnitude(), 0.01f + c.noise * 5);
    EXPECT_LT(Quaternion::Angle(fit.transform.rotation(), truth.rotation()), 0.5f + c.noise * 500);
    EXPECT_TRUE(IsRigidPose(fit.transform));
  }
}

TEST(RigidAlignment, RefusesUndeterminedInput) {
  std::vector<PointPair> two = {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}};
  std::vector<PointPair> collinear = {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, {{2, 0, 0}, {2, 0, 0}}};
  float nan = std::numeric_limits<float>::quiet_NaN();
  // The from points span a plane here, so the NaN in one target is the sole reason to refuse.
  std::vector<PointPair> nonFinite = {{{0, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {nan, 1, 0}}};
  RigidFit fit;
  EXPECT_FALSE(FitRigidTransform(two, fit));
  EXPECT_FALSE(FitRigidTransform(collinear, fit));
  EXPECT_FALSE(FitRigidTransform(nonFinite, fit));
}

TEST(RigidAlignment, RigidPoseCheck) {
  // Its columns are orthonormal, so only the determinant's sign tells it from a rotation.
  Matrix4x4 mirrored = Matrix4x4::Scale({-1, 1, 1});
  Matrix4x4 projective = Matrix4x4::identity();
  projective(3, 0) = 0.5f;
  Matrix4x4 infinite = Matrix4x4::Translate({std::numeric_limits<float>::infinity(), 0, 0});
  EXPECT_TRUE(IsRigidPose(Matrix4x4::TRS({3, 4, 5}, Quaternion::Euler(10, 20, 30), Vector3::one())));
  EXPECT_FALSE(IsRigidPose(Matrix4x4::Scale({2, 2, 2})));
  EXPECT_FALSE(IsRigidPose(mirrored));
  EXPECT_FALSE(IsRigidPose(projective));
  EXPECT_FALSE(IsRigidPose(infinite));
}

}  // namespace
}  // namespace arplatform
