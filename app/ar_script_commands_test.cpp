/*
 * Runs camera scripts against a real application and checks the resulting pose, the number of
 * frames used and the error texts. A fixture registers the commands, loads an empty scene and then
 * parses and runs script text on the same device, so the pose left by one Run is the start of the
 * next. Tests of errors depend on whether the fault is found in parsing or while a step runs.
 */
#include "app/ar_script_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/script_context.h"
#include "arplatform/sim/simulated_device.h"
#include "arplatform/sim/world.h"

namespace torv {
namespace {

using engine::Vector3;

// One device with the camera commands. `app` outlives each Run, and so does the camera's pose;
// only the script context is made anew.
struct CameraScript {
  engine::Application app;
  ScriptCommands commands;
  std::ostringstream out;

  CameraScript() {
    RegisterCameraCommands(commands);
    app.AddSceneToBuild("Camera.scene", [](engine::Scene&) {});
    app.LoadScene(0);
    // Run measures a difference in frame counts, so this frame does not enter its results.
    app.Frame(0.0f);
  }
  const arplatform::sim::CameraPose& pose() {
    return app.Service<arplatform::sim::SimulatedDevice>().cameraRig().pose();
  }
  int Run(const std::string& text) {
    // The fixed step of 1/60 second is what makes the expected counts exact: half a second is 30
    // frames.
    ScriptContext ctx(app, 1.0f / 60.0f, out);
    int64_t before = app.time().frameCount();
    // The whole text is parsed before the loop runs its first step, so a bad last line keeps the
    // earlier ones from moving the camera.
    for (auto& step : ParseScript(text, "cam.torvscript", commands)) {
      // Set before the step runs, so that an error raised inside it can be tied to its place in
      // the script.
      ctx.currentStep(step.where);
      step.run(ctx);
    }
    return static_cast<int>(app.time().frameCount() - before);
  }
};

TEST(CameraCommands, MoveTheCameraInEnvironmentCoordinates) {
  CameraScript s;
  EXPECT_EQ(s.Run("camera pose 1 1.5 -2 90 10\n"), 1);
  EXPECT_EQ(s.pose().position, (Vector3{1, 1.5f, -2}));
  EXPECT_EQ(s.pose().yaw, 90.0f);
  EXPECT_EQ(s.pose().pitch, 10.0f);
  // 0.5 seconds at 60 frames a second gives 30. The return value is the frames used, not a status.
  EXPECT_EQ(s.Run("camera move 2 1.5 -2 over 0.5\n"), 30);
  EXPECT_EQ(s.pose().position, (Vector3{2, 1.5f, -2}));
  EXPECT_EQ(s.pose().yaw, 90.0f) << "angles kept without YAW PITCH";
  s.Run("camera move 2 1.5 0 180 -5 over 0.25\n");
  EXPECT_EQ(s.pose().yaw, 180.0f);
  EXPECT_EQ(s.pose().pitch, -5.0f);
  // The camera is at (2, 1.5, 0) after the move, so the target is 1 metre ahead along z and 1
  // metre lower: yaw 0, and pitch 45 because looking down is positive.
  s.Run("camera look 2 0.5 1\n");
  EXPECT_NEAR(s.pose().yaw, 0.0f, 1e-4f);
  EXPECT_NEAR(s.pose().pitch, 45.0f, 1e-4f);
  s.Run("camera pose 0 1 0 0 0 30\n");
  EXPECT_EQ(s.pose().roll, 30.0f);
}

// Spots are the room's: a script names them and the room it runs in says where they are.
TEST(CameraCommands, SpotsComeFromTheRoom) {
  CameraScript s;
  arplatform::sim::EnvironmentDescription room;
  room.name = "den";
  arplatform::sim::EnvironmentObject box;
  box.name = "box";
  box.position = {0, -5, 0};
  room.objects.push_back(box);
  // The fields after the position are hasView, yaw, pitch and roll, so "door" can serve as a
  // camera pose and "lamp" only as a point.
  room.spots.push_back({"door", {1, 1.4f, 2}, true, 90, 10, 0});
  room.spots.push_back({"lamp", {1, 0.4f, 3}, false, 0, 0, 0});
  s.app.Service<arplatform::sim::SimulatedDevice>().SetWorld(arplatform::sim::World::Create(room));
  EXPECT_EQ(s.Run("camera pose @door\n"), 1);
  EXPECT_EQ(s.pose().position, (Vector3{1, 1.4f, 2}));
  EXPECT_EQ(s.pose().yaw, 90.0f);
  EXPECT_EQ(s.pose().pitch, 10.0f);
  // From the door at (1, 1.4, 2) the lamp is 1 metre further along z and 1 metre lower, hence yaw
  // 0 and pitch 45 again.
  s.Run("camera look @lamp\n");
  EXPECT_NEAR(s.pose().yaw, 0.0f, 1e-4f);
  EXPECT_NEAR(s.pose().pitch, 45.0f, 1e-4f);
  // The first command moves the camera away from the door, so that the move has a distance and a
  // turn to cover.
  s.Run("camera pose 0 1.4 2 0 0\ncamera move @door over 0.5\n");
  EXPECT_EQ(s.pose().position, (Vector3{1, 1.4f, 2}));
  EXPECT_EQ(s.pose().yaw, 90.0f);
  // Both scripts parse, since spot names are resolved only when the step runs; the errors come
  // from FindSpot. The expected texts are fragments, so the place in front of them does not
  // matter.
  const std::pair<const char*, const char*> bad[] = {
      {"camera pose @attic\n", "the room den has no spot \"attic\" (it has: door, lamp)"},
      {"camera move @lamp over 1\n", "spot \"lamp\" is a point, not a camera pose"},
  };
  for (const auto& [script, reason] : bad) {
    try {
      s.Run(script);
      ADD_FAILURE() << script;
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
  }
}

TEST(CameraCommands, PlayRecordedPaths) {
  CameraScript s;
  auto file = std::filesystem::temp_directory_path() / "torv_camera_path_test.txt";
  // Each line starts with a time in seconds, followed by position and angles. The last time is 1,
  // which gives the 60 frames expected below.
  std::ofstream(file) << "0 0 1 0 0 0 0\n1 1 1 0 90 0 0\n";
  EXPECT_EQ(s.Run("camera path " + file.string() + "\n"), 60);
  EXPECT_EQ(s.pose().position, (Vector3{1, 1, 0}));
  EXPECT_EQ(s.pose().yaw, 90.0f);
  std::filesystem::remove(file);
}

TEST(CameraCommands, BadNumbersAndFilesStopTheScriptBeforeItRuns) {
  struct Case {
    const char* text;
    const char* message;
  };
  for (Case c : {Case{"camera pose 1 nan 0 0 0\n", "cam.torvscript:1: Y must be a finite number, not \"nan\""},
                 Case{"camera pose 1 2 3\n",
                      "cam.torvscript:1: expected: camera pose X Y Z YAW PITCH [ROLL], or camera pose @SPOT"},
                 Case{"camera move 1 2 3 in 2\n",
                      "cam.torvscript:1: expected: camera move X Y Z [YAW PITCH] over SECONDS, or camera move @SPOT "
                      "over SECONDS"},
                 Case{"camera move 1 2 3 over -1\n", "cam.torvscript:1: SECONDS must be between 0 and 3600"},
                 Case{"camera look 1 inf 0\n", "cam.torvscript:1: Y must be a finite number, not \"inf\""},
                 Case{"camera path /nonexistent/p.txt\n", "cam.torvscript:1: /nonexistent/p.txt: no such file"},
                 // Positions beyond the world's extent once reached the sensors as NaN.
                 Case{"camera move 1 1e30 0 over 1\n", "cam.torvscript:1: Y must be between -10000 and 10000 metres"},
                 Case{"camera pose 40000 1 0 0 0\n", "cam.torvscript:1: X must be between -10000 and 10000 metres"},
                 Case{"camera pose 0 1 0 1e30 0\n", "cam.torvscript:1: YAW must be between -36000 and 36000 degrees"},
                 Case{"camera path /dev/zero\n", "cam.torvscript:1: /dev/zero: is larger than 67108864 bytes"},
                 Case{"camera path /tmp\n", "cam.torvscript:1: /tmp: is a directory, not a file"}}) {
    // A new device for each case, so no case depends on what another left behind.
    CameraScript s;
    try {
      s.Run(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ScriptError& e) {
      // The whole message is compared, including the script's name and line, so a change of
      // wording in the commands must be made here too.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  CameraScript s;
  s.Run("camera pose 1 1 1 0 0\n");
  // The numbers are valid, so this line parses; it fails in LookAt at run time, because the target
  // equals the pose set just before.
  EXPECT_THROW(s.Run("camera look 1 1 1\n"), ScriptError) << "looking at its own position";
}

}  // namespace
}  // namespace torv
