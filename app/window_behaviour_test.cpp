// The window as a user drives it, under a virtual display: synthetic SDL events pushed at chosen
// frames, the phones' cameras read between frames. Run by ctest through xvfb-run.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "app/device.h"
#include "app/window/desktop_window.h"
#include "app/window/synthetic_events.h"
#include "app/window_camera.h"
#include "engine/render/image_io.h"
#include "arplatform/sim/simulated_device.h"

using arplatform::sim::CameraPose;

namespace {

// Runs a window of `phones` phones in the living room; `script[frame]` runs at that frame's
// start with the phones' applications. Returns the window's exit code and the frames it ran.
struct WindowRun {
  int code = -1;
  int frames = 0;
};
using Step = std::function<void(std::vector<engine::Application*>&)>;

WindowRun RunPhones(int phones, int maxFrames, const std::map<int, Step>& script, const std::string& shots = ".") {
  torv::WindowCameraControls controls(phones);
  std::vector<engine::Application*> apps;
  torv::WindowOptions options;
  options.devices = phones;
  options.frames = maxFrames;
  options.vsync = false;
  options.screenshotFolder = shots;
  options.eventHook = controls.Hook();
  WindowRun run;
  options.frameHook = [&](int frame) {
    run.frames = frame + 1;
    if (auto it = script.find(frame); it != script.end()) it->second(apps);
  };
  run.code = torv::RunWindow(options, [&](int index) {
    auto app = torv::CreateDevice({.screenWidth = 270, .screenHeight = 480, .randomSeed = 7u + index});
    controls.Attach(*app, index);
    app->Frame(1.0f / 60);
    app->LoadScene("AnchorsWithoutPlanes");
    apps.push_back(app.get());
    return app;
  });
  return run;
}

CameraPose PoseOf(engine::Application* app) { return app->Service<arplatform::sim::SimulatedDevice>().cameraRig().pose(); }

}  // namespace

TEST(Window, EscapeQuitsAtOnce) {
  WindowRun run = RunPhones(1, 0, {{3, [](auto&) { torv::testing::PushKey(SDL_KEYDOWN, SDLK_ESCAPE); }}});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.frames, 4) << "the window closes in the frame that reads the key";
}

TEST(Window, TwoPhonesStartFromDifferentPoses) {
  CameraPose a, b;
  WindowRun run = RunPhones(2, 4, {{3, [&](auto& apps) {
                a = PoseOf(apps[0]);
                b = PoseOf(apps[1]);
              }}});
  ASSERT_EQ(run.code, 0);
  ASSERT_EQ(run.frames, 4);
  EXPECT_GT((a.position - b.position).magnitude(), 0.4f);
  EXPECT_NE(a.yaw, b.yaw) << "both look into the room from their own place";
}

TEST(Window, HomeBringsTheCameraBackToTheStartPose) {
  CameraPose start, moved, back;
  WindowRun run = RunPhones(1, 60, {{3, [&](auto& apps) {
                 start = PoseOf(apps[0]);
                 torv::testing::PushButtonAtCentre(SDL_BUTTON_RIGHT, true);
                 torv::testing::PushKey(SDL_KEYDOWN, SDLK_d);
               }},
              {40, [](auto&) {
                 torv::testing::PushKey(SDL_KEYUP, SDLK_d);
                 torv::testing::PushButtonAtCentre(SDL_BUTTON_RIGHT, false);
               }},
              {42, [&](auto& apps) {
                 moved = PoseOf(apps[0]);
                 torv::testing::PushKey(SDL_KEYDOWN, SDLK_HOME);
                 torv::testing::PushKey(SDL_KEYUP, SDLK_HOME);
               }},
              {45, [&](auto& apps) { back = PoseOf(apps[0]); }}});
  ASSERT_EQ(run.frames, 60);
  EXPECT_GT((moved.position - start.position).magnitude(), 0.2f) << "the camera flew sideways";
  EXPECT_LT((back.position - start.position).magnitude(), 1e-4f);
  EXPECT_FLOAT_EQ(back.yaw, start.yaw);
}

TEST(Window, TheCameraStopsAtAWall) {
  CameraPose last;
  WindowRun run;
  // 0.6 m in front of the north wall (its room side is at z = 3), walking into it for 1.5 s.
  run = RunPhones(1, 100, {{3, [](auto& apps) {
                  apps[0]->template Service<arplatform::sim::SimulatedDevice>().cameraRig().SetPose(
                      CameraPose{{0.0f, 1.4f, 2.4f}, 0.0f, 0.0f, 0.0f});
                  torv::testing::PushButtonAtCentre(SDL_BUTTON_RIGHT, true);
                  torv::testing::PushKey(SDL_KEYDOWN, SDLK_w);
                }},
               {95, [&](auto& apps) { last = PoseOf(apps[0]); }}});
  ASSERT_EQ(run.frames, 100);
  EXPECT_LT(last.position.z, 3.0f - 0.1f) << "the camera is still in the room";
  EXPECT_GT(last.position.z, 2.5f) << "it walked up to the wall";
}

// F12 saves the whole window (both phones, their labels and the open help), Shift+F12 the
// focused phone at its full screen size; each prints the file's path.
TEST(Window, F12SavesTheWindowAndShiftF12TheFocusedPhone) {
  const auto folder = std::filesystem::temp_directory_path() / "torv_window_shots";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ::testing::internal::CaptureStdout();
  WindowRun run = RunPhones(2, 8,
                            {{2, [](auto&) {
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F1);
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
                              }},
                             {4, [](auto&) {
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_LSHIFT);
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
                                torv::testing::PushKey(SDL_KEYUP, SDLK_LSHIFT);
                              }}},
                            folder.string());
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(run.code, 0);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u) << out;
  for (const auto& f : files) EXPECT_NE(out.find("Screenshot saved: " + f.string()), std::string::npos) << out;
  auto phone = engine::LoadImageFile(files[0].string());   // torv-device1-...
  auto window = engine::LoadImageFile(files[1].string());  // torv-window-...
  EXPECT_EQ(phone->width(), 270);
  EXPECT_EQ(phone->height(), 480);
  EXPECT_GT(window->width(), phone->width()) << "the window holds both phones side by side";
}
