/*
 * Exercises ARFrame::HitTest in a simulated environment by posing a device, running a session and
 * casting rays through chosen pixels. Expected positions are in environment coordinates, so hits
 * are converted from session space before comparison. After the device moves, frames must run
 * before the next hit test, because the ray starts from the camera pose stored in the current
 * frame.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "arplatform/ar_frame.h"
#include "arplatform/ar_test_support.h"

namespace arplatform {
namespace {

using engine::Vector2;
using engine::Vector3;
using test::ARDevice;
using test::ScreenCentre;
using T = ARHitTestResultType;

// Dereferences the current frame unchecked, so the session must already have one.
std::vector<ARHitTestResult> Centre(const ARSession& s, T types) {
  return s.currentFrame()->HitTest(1080, 1920, ScreenCentre(), types);
}

// Brings a result back to the environment coordinates in which the tests place the device and name
// the furniture.
Vector3 HitPoint(const ARSession& s, const ARHitTestResult& r) {
  return test::ToEnvironment(s, r.worldTransform.GetPosition());
}

TEST(ARHitTest, FeaturePointsOnTheShoe) {
  ARDevice d;
  d.Pose({0.9f, 0.8f, -1.3f}, 0.0f, 0.0f);
  d.device().cameraRig().LookAt({0.9f, 0.05f, -0.7f});
  auto s = d.RunSession();
  d.Frames(2);
  auto results = Centre(*s, T::FeaturePoint);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].type, T::FeaturePoint);
  EXPECT_EQ(results[0].anchor, nullptr);
  Vector3 p = HitPoint(*s, results[0]);
  EXPECT_LT(Vector3::Distance(p, {0.9f, 0.05f, -0.7f}), 0.12f) << "a point of the shoe";
  // The reported distance is a projection onto the ray, not the straight distance to the point. At
  // about 0.96 m the tolerance is near 0.019, which makes the two differ by at most 0.0002, well
  // inside the 1e-3 allowed.
  EXPECT_NEAR(results[0].distance, Vector3::Distance(p, {0.9f, 0.8f, -1.3f}), 1e-3f);
  // A blank wall shows no features.
  d.Pose({0.0f, 1.4f, -1.0f}, 180.0f, -20.0f);
  // Feature points belong to the latest capture, so the shoe's points remain until new frames
  // replace them.
  d.Frames(2);
  EXPECT_TRUE(Centre(*s, T::FeaturePoint).empty());
}

TEST(ARHitTest, EstimatedPlanesFollowTheSurfaceOrientationAndNeedFeatures) {
  ARDevice d;
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 60.0f);  // the floor
  auto s = d.RunSession();
  auto floor = Centre(*s, T::EstimatedHorizontalPlane | T::EstimatedVerticalPlane);
  ASSERT_EQ(floor.size(), 1u);
  EXPECT_EQ(floor[0].type, T::EstimatedHorizontalPlane);
  EXPECT_NEAR(HitPoint(*s, floor[0]).y, 0.0f, 1e-3f);
  EXPECT_TRUE(Centre(*s, T::EstimatedVerticalPlane).empty());
  // The same floor reports the arbitrary kind when that is the only one asked for; at(0) throws
  // instead of reading past an empty list.
  EXPECT_EQ(Centre(*s, T::EstimatedArbitraryPlane).at(0).type, T::EstimatedArbitraryPlane);

  d.Pose({0.0f, 1.0f, -1.2f}, -90.0f, 0.0f);  // the bookshelf's front, at x = −2.125
  d.Frames(1);
  auto shelf = Centre(*s, T::EstimatedHorizontalPlane | T::EstimatedVerticalPlane);
  ASSERT_EQ(shelf.size(), 1u);
  EXPECT_EQ(shelf[0].type, T::EstimatedVerticalPlane);
  EXPECT_NEAR(HitPoint(*s, shelf[0]).x, -2.125f, 1e-3f);
  // The pose's y axis should be the surface normal. The shelf front faces the environment's +x, so
  // that axis is compared with environment right expressed in session space.
  Vector3 up = shelf[0].worldTransform.MultiplyVector(Vector3::up());
  EXPECT_NEAR(Vector3::Dot(up, s->worldToSession().MultiplyVector(Vector3::right())), 1.0f, 1e-3f);

  d.Pose({0.0f, 1.4f, -1.0f}, 180.0f, 0.0f);  // the plain south wall
  d.Frames(1);
  // Even the arbitrary kind finds nothing here, so the lack of features decides and not the wall's
  // orientation.
  EXPECT_TRUE(Centre(*s, T::EstimatedVerticalPlane | T::EstimatedArbitraryPlane).empty());
}

// Takes one detected floor through the three existing-plane kinds: a hit inside the seen outline,
// one between outline and extent, and one beyond the extent.
TEST(ARHitTest, ExistingPlanesByInfinitePlaneExtentAndGeometry) {
  ARDevice d;
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 60.0f);
  auto s = d.RunSession({.planeDetection = PlaneDetection::Horizontal});
  d.Frames(5);
  const ARPlaneAnchor* floor = nullptr;
  // Picks the floor by height, within 1 cm of environment y = 0, since detection may also report
  // other horizontal surfaces such as a table top.
  for (const auto& a : s->currentFrame()->anchors())
    if (a->anchorType() == AnchorType::Plane &&
        std::fabs(test::ToEnvironment(*s, a->transform().GetPosition()).y) < 0.01f)
      floor = static_cast<const ARPlaneAnchor*>(a.get());
  ASSERT_NE(floor, nullptr);

  auto centre = Centre(*s, T::ExistingPlaneUsingGeometry);
  ASSERT_EQ(centre.size(), 1u);
  EXPECT_EQ(centre[0].anchor.get(), floor);
  EXPECT_NEAR(HitPoint(*s, centre[0]).y, 0.0f, 1e-3f);

  // With detection stopped (planes keep their shape), look at where the extent's corners lie:
  // inside the extent but outside what was seen of the floor.
  s->Run({.planeDetection = PlaneDetection::None});
  Vector3 half = floor->extent() * 0.5f;
  int checked = 0;
  for (Vector3 corner : {Vector3{half.x, 0, half.z}, Vector3{-half.x, 0, half.z}, Vector3{half.x, 0, -half.z},
                         Vector3{-half.x, 0, -half.z}}) {
    // Pulled 3% inside the corner, so rounding on the way through the pixel and back does not
    // carry the hit past the extent's edge.
    Vector3 local = corner * 0.97f;
    // A corner that lies inside the outline cannot tell extent from geometry. The count after the
    // loop makes sure that not every corner was skipped.
    if (floor->ContainsInBoundary(local)) continue;
    Vector3 env = test::ToEnvironment(*s, floor->transform().MultiplyPoint3x4(local));
    d.device().cameraRig().LookAt(env);
    d.Frames(1);
    Vector2 pixel;
    ASSERT_TRUE(test::ScreenPointOf(*s, env, pixel));
    const ARFrame* f = s->currentFrame();
    // HitTest tries geometry before extent, so getting the extent kind with both requested shows
    // that the outline test failed.
    auto r = f->HitTest(1080, 1920, pixel, T::ExistingPlaneUsingExtent | T::ExistingPlaneUsingGeometry);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].type, T::ExistingPlaneUsingExtent);
    EXPECT_TRUE(f->HitTest(1080, 1920, pixel, T::ExistingPlaneUsingGeometry).empty());
    ++checked;
  }
  EXPECT_GT(checked, 0) << "the seen outline of a view on the floor is no rectangle";

  // Beyond the extent only the infinite plane is hit: look far along the floor.
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 12.0f);
  d.Frames(1);
  // One metre past the extent's edge along the plane's z axis, so of the two kinds requested only
  // the infinite plane can match the floor.
  Vector3 far = test::ToEnvironment(*s, floor->transform().MultiplyPoint3x4({0, 0, half.z + 1.0f}));
  Vector2 pixel;
  ASSERT_TRUE(test::ScreenPointOf(*s, far, pixel));
  auto r = s->currentFrame()->HitTest(1080, 1920, pixel, T::ExistingPlane | T::ExistingPlaneUsingExtent);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].type, T::ExistingPlane);
}

TEST(ARHitTest, ResultsComeNearestFirst) {
  ARDevice d;
  d.Pose({0.0f, 1.5f, -0.3f}, 0.0f, 50.0f);  // over the table, floor plane also detected
  auto s = d.RunSession({.planeDetection = PlaneDetection::Horizontal});
  d.Frames(10);
  auto r = Centre(*s, T::FeaturePoint | T::EstimatedHorizontalPlane | T::ExistingPlane);
  // Feature points and estimated planes give at most one result each, so three results require at
  // least one detected plane.
  ASSERT_GE(r.size(), 3u);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_LE(r[i - 1].distance, r[i].distance);
  EXPECT_NEAR(HitPoint(*s, r.back()).y, 0.0f, 1e-3f) << "the infinite floor plane lies beyond the table";
}

TEST(ARHitTest, PointsOutsideTheViewportOrNotFiniteGiveNoResults) {
  ARDevice d;
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 60.0f);
  auto s = d.RunSession();
  const ARFrame* f = s->currentFrame();
  const T all = T::FeaturePoint | T::EstimatedArbitraryPlane | T::ExistingPlane;
  // Shows that this view does give hits, so the empty results below come from the bad input and
  // not from the scene.
  ASSERT_FALSE(f->HitTest(1080, 1920, ScreenCentre(), all).empty());
  struct Case {
    int w, h;
    Vector2 p;
  };
  // The points at x = 1080 and y = 1920 are the first ones past the exclusive edges. NaN compares
  // false with everything, so range comparisons alone would let it through; the finite check has
  // to stop it.
  for (const Case& c :
       {Case{1080, 1920, {-1, 10}}, Case{1080, 1920, {1080, 10}}, Case{1080, 1920, {10, 1920}}, Case{0, 1920, {0, 0}},
        Case{1080, -5, {1, 1}}, Case{1080, 1920, {std::nanf(""), 5}}, Case{1080, 1920, {5, INFINITY}}})
    EXPECT_TRUE(f->HitTest(c.w, c.h, c.p, all).empty()) << c.w << "x" << c.h << " at " << c.p.x << ", " << c.p.y;
}

}  // namespace
}  // namespace arplatform
