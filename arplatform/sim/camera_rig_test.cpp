/*
 * Checks CameraRig through its public calls and CameraPath through its text form, with values that
 * can be worked out by hand. Longer motion is stepped in frames of 1/60 s, and path errors are
 * compared by their wording, so rewording a message in CameraPath::Parse means changing the table
 * of bad files too.
 */
#include "arplatform/sim/camera_rig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace arplatform::sim {
namespace {

using engine::Vector3;

TEST(CameraRig, ScriptedMovesEndExactlyOnTheirTarget) {
  CameraRig rig;
  rig.SetPose({{0, 1, 0}, 350, 0, 0});
  rig.MoveTo({{2, 1, 0}, 10, 20, 0}, 0.5f);
  // Half of the 0.5 s move: x is halfway from 0 to 2, and yaw has gone 10 of the 20 degrees from
  // 350 up to 370, which is the target's 10.
  rig.Advance(0.25f);
  EXPECT_TRUE(rig.moving());
  EXPECT_NEAR(rig.pose().position.x, 1.0f, 1e-5f);
  EXPECT_NEAR(rig.pose().yaw, 360.0f, 1e-4f) << "angles take the short way round";
  // Another 0.5 s where 0.25 s would do, so the move is overrun. The exact comparisons below then
  // require the target itself, not a value interpolated close to it.
  for (int i = 0; i < 30; ++i) rig.Advance(1.0f / 60.0f);
  EXPECT_FALSE(rig.moving());
  EXPECT_EQ(rig.pose().position, (Vector3{2, 1, 0}));
  EXPECT_EQ(rig.pose().pitch, 20.0f);

  // From (2, 1, 0) the target lies 1 m down and 1 m ahead along +z, hence yaw 0 and pitch 45.
  rig.LookAt({2, 0, 1});
  EXPECT_NEAR(rig.pose().yaw, 0.0f, 1e-4f);
  EXPECT_NEAR(rig.pose().pitch, 45.0f, 1e-4f) << "positive pitch looks down";
  Vector3 f = rig.pose().forward();
  EXPECT_NEAR(f.y, -std::sqrt(0.5f), 1e-5f);
}

TEST(CameraRig, NonFinitePosesAreRefusedAndChangeNothing) {
  CameraRig rig;
  rig.SetPose({{1, 2, 3}, 10, 20, 0});
  const float nan = std::nanf("");
  EXPECT_THROW(rig.SetPose({{nan, 0, 0}, 0, 0, 0}), std::invalid_argument);
  EXPECT_THROW(rig.MoveTo({{0, 0, 0}, INFINITY, 0, 0}, 1.0f), std::invalid_argument);
  EXPECT_THROW(rig.MoveTo({{0, 0, 0}, 0, 0, 0}, nan), std::invalid_argument);
  EXPECT_THROW(rig.LookAt({nan, 0, 0}), std::invalid_argument);
  EXPECT_THROW(rig.LookAt({1, 2, 3}), std::invalid_argument) << "its own position";
  EXPECT_EQ(rig.pose().position, (Vector3{1, 2, 3}));
  EXPECT_EQ(rig.pose().yaw, 10.0f);
  // Unlike the calls above, Fly is expected to ignore bad input without throwing. Had the controls
  // been accepted, forward 1 for 0.1 s would have moved the camera 0.15 m.
  rig.Fly({{nan, 0}, 1, 0, 0, false}, 0.1f);
  EXPECT_EQ(rig.pose().position, (Vector3{1, 2, 3}));
}

TEST(CameraRig, FlyingMovesAlongTheViewAndTurnsWithTheMouse) {
  CameraRig rig;
  rig.SetPose({{0, 1, 0}, 90, 0, 0});  // facing +x
  rig.Fly({{0, 0}, 1, 0, 0, false}, 1.0f);
  EXPECT_NEAR(rig.pose().position.x, rig.flySpeedMetresPerSecond, 1e-4f);
  rig.Fly({{0, 0}, 0, 0, 1, true}, 1.0f);  // E with Shift
  EXPECT_NEAR(rig.pose().position.y, 1.0f + rig.flySpeedMetresPerSecond * rig.fastMultiplier, 1e-4f);
  // At 0.15 degrees a pixel, 100 pixels turn yaw by 15 to 105, while 1000 pixels would pitch by
  // 150 and are held at 89.
  rig.Fly({{100, 1000}, 0, 0, 0, false}, 0.016f);
  EXPECT_NEAR(rig.pose().yaw, 90.0f + 100 * rig.lookDegreesPerPixel, 1e-3f);
  EXPECT_EQ(rig.pose().pitch, 89.0f) << "looking is limited short of straight down";
}

TEST(CameraPath, RecordedPathsRoundTripAndPlayBack) {
  CameraPath path;
  path.Add(0.0f, {{0, 1, 0}, 0, 0, 0});
  path.Add(1.0f, {{1, 1, 0}, 90, 10, 0});
  CameraPath read = CameraPath::Parse(path.ToText(), "recorded.txt");
  ASSERT_EQ(read.poses().size(), 2u);
  EXPECT_EQ(read.poses()[1].pose.yaw, 90.0f);
  EXPECT_NEAR(read.Sample(0.5f).position.x, 0.5f, 1e-5f);
  // 5 s is past the end of the 1 s path, so the last pose holds.
  EXPECT_EQ(read.Sample(5.0f).position.x, 1.0f);

  CameraRig rig;
  rig.PlayPath(read);
  for (int i = 0; i < 30; ++i) rig.Advance(1.0f / 60.0f);
  EXPECT_NEAR(rig.pose().position.x, 0.5f, 1e-4f);
  // 31 frames, not 30, because sixty float steps of 1/60 may add up to slightly less than the
  // path's 1 s.
  for (int i = 0; i < 31; ++i) rig.Advance(1.0f / 60.0f);
  EXPECT_FALSE(rig.moving());
  EXPECT_EQ(rig.pose().yaw, 90.0f);
}

TEST(CameraPath, BadFilesNameTheLineAndTheReason) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (Case c : {Case{"0 0 1 0 0 0 0\n0.5 1 1 nan 0 0 0\n", "p.txt:2: \"nan\" is not a finite number"},
                 Case{"# header\n0 0 1 0 0 0\n", "p.txt:2: expected 7 numbers"},
                 Case{"0 0 1 0 0 0 0 9\n", "p.txt:1: expected 7 numbers"},
                 Case{"1 0 1 0 0 0 0\n0.5 0 1 0 0 0 0\n", "p.txt:2: the time goes backwards"},
                 Case{"# nothing\n", "p.txt: the path holds no poses"},
                 Case{"0 20000 1 0 0 0 0\n", "p.txt:1: the position lies beyond 10000 m of the origin"},
                 Case{"0 0 1 0 0 1e30 0\n", "p.txt:1: angles must be between -36000 and 36000 degrees"},
                 Case{"0 0 1 0 0 0 0\n1e30 0 1 0 0 0 0\n", "p.txt:2: TIME must be at most 86400 seconds after"},
                 Case{"-3e38 0 1 0 0 0 0\n3e38 0 1 0 0 0 0\n", "p.txt:2: TIME must be at most 86400 seconds"},
                 Case{"5 0 1 0 0 0 0\n86405.5 0 1 0 0 0 0\n", "p.txt:2: TIME must be at most 86400 seconds"}}) {
    try {
      CameraPath::Parse(c.text, "p.txt");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::invalid_argument& e) {
      // A substring match, so a case may give only the start of a longer message.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(CameraPath::Load("/nonexistent/path.txt"), std::invalid_argument);
  // A day exactly, starting late (a recording begun hours into a window session), is a path.
  EXPECT_EQ(CameraPath::Parse("7200 0 1 0 0 0 0\n93600 0 1 0 0 0 0\n", "p.txt").duration(), 86400.0f);
}

}  // namespace
}  // namespace arplatform::sim
