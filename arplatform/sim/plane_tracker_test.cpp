/*
 * Tests plane detection through a whole simulated device: each test poses the camera, runs frames
 * and examines the anchors that the session reports. One covers planes appearing once seen and
 * then growing, the other the filter by alignment. PlaneLog knows only what the session's events
 * deliver, so it has to subscribe before the frames under test run.
 */
#include "arplatform/sim/plane_tracker.h"

#include <gtest/gtest.h>

#include "arplatform/ar_test_support.h"

namespace arplatform::sim {
namespace {

using engine::Vector3;
using test::ARDevice;

// Holds the added anchors through shared pointers, so a pointer returned by Near stays valid as
// long as the log does. The handlers capture this, so a log must stay where it was constructed.
struct PlaneLog {
  std::vector<std::shared_ptr<ARAnchor>> added;
  int updates = 0;
  engine::Subscription a, u;
  explicit PlaneLog(ARSession& s) {
    a = s.anchorsAdded().Subscribe([this](const auto& list) { added.insert(added.end(), list.begin(), list.end()); });
    u = s.anchorsUpdated().Subscribe([this](const auto& list) { updates += static_cast<int>(list.size()); });
  }
  // Anchor transforms are in session space, so heights are compared after conversion to the
  // environment. The first match in order of arrival wins.
  const ARPlaneAnchor* Near(const ARSession& s, float environmentY) const {
    for (const auto& x : added)
      if (std::fabs(test::ToEnvironment(s, x->transform().GetPosition()).y - environmentY) < 0.02f)
        return static_cast<const ARPlaneAnchor*>(x.get());
    return nullptr;
  }
};

TEST(PlaneDetection, PlanesAppearOnlyOnceSeenAndThenGrow) {
  ARDevice d;
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, -80.0f);  // looking at the ceiling
  auto session = d.RunSession({.planeDetection = PlaneDetection::Horizontal});
  PlaneLog log(*session);
  d.Frames(30);
  EXPECT_TRUE(log.added.empty()) << "nothing horizontal facing up has been seen yet";

  // Looking down at the floor in front of the camera: the floor becomes a plane.
  d.Pose({0.0f, 1.4f, -1.5f}, 0.0f, 70.0f);
  d.Frames(10);
  const ARPlaneAnchor* floor = log.Near(*session, 0.0f);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->alignment(), PlaneAlignment::Horizontal);
  EXPECT_EQ(floor->anchorType(), AnchorType::Plane);
  EXPECT_EQ(log.Near(*session, 0.72f), nullptr) << "the table is not in view";
  // A copy is needed: floor points to the live anchor, whose extent Rebuild overwrites in place as
  // more cells are seen.
  Vector3 firstExtent = floor->extent();
  EXPECT_GT(firstExtent.x * firstExtent.z, 0.5f);
  EXPECT_GE(floor->boundary().size(), 3u);
  size_t planesBefore = log.added.size();

  // Turning the camera shows more floor: the same plane grows, reported as updated.
  int updatesBefore = log.updates;
  d.Pose({0.0f, 1.4f, -1.5f}, 60.0f, 60.0f);
  d.Frames(10);
  d.Pose({0.0f, 1.4f, -1.5f}, -60.0f, 60.0f);
  d.Frames(10);
  EXPECT_GT(log.updates, updatesBefore);
  EXPECT_GT(floor->extent().x * floor->extent().z, firstExtent.x * firstExtent.z * 1.5f);
  EXPECT_EQ(log.Near(*session, 0.0f), floor) << "still one floor plane";
  EXPECT_GE(log.added.size(), planesBefore);

  // The table top (0.72 m) once looked at.
  d.Pose({0.0f, 1.5f, -0.3f}, 0.0f, 50.0f);
  d.Frames(10);
  const ARPlaneAnchor* table = log.Near(*session, 0.72f);
  ASSERT_NE(table, nullptr);
  // Only upper bounds are checked, since how much of the table has been seen depends on the view.
  EXPECT_LE(table->extent().x, 1.41f);
  EXPECT_LE(table->extent().z, 0.81f);
}

TEST(PlaneDetection, VerticalPlanesOnlyWhenAsked) {
  // Both settings ask for horizontal planes, so the vertical flag is the only difference between
  // the runs.
  for (PlaneDetection detection : {PlaneDetection::Horizontal, PlaneDetection::Horizontal | PlaneDetection::Vertical}) {
    ARDevice d;
    d.Pose({0.0f, 1.4f, -1.0f}, 180.0f, 0.0f);  // facing the south wall from 2 m
    auto session = d.factory().Create();
    // Subscribing before Run means that no anchor from the session's first frames can be missed.
    PlaneLog log(*session);
    session->Run({.planeDetection = detection});
    d.Frames(10);
    int vertical = 0;
    for (const auto& a : log.added)
      if (static_cast<const ARPlaneAnchor&>(*a).alignment() == PlaneAlignment::Vertical) ++vertical;
    EXPECT_EQ(vertical > 0, HasFlag(detection, PlaneDetection::Vertical)) << ToString(detection);
  }
}

}  // namespace
}  // namespace arplatform::sim
