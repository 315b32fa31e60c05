// The window as a user drives it, under a virtual display: synthetic SDL events pushed at chosen
// frames, the phones' cameras read between frames. Run by ctest through xvfb-run.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

#include "app/device.h"
#include "app/window/desktop_window.h"
#include "app/window/device_layout.h"
#include "app/window/synthetic_events.h"
#include "app/window_camera.h"
#include "arplatform/net/device_networking.h"
#include "arplatform/sim/environment_library.h"
#include "arplatform/sim/simulated_device.h"
#include "engine/render/image_io.h"
#include "engine/ui/ui_system.h"

using arplatform::sim::CameraPose;
using engine::Vector2;

namespace {

// Runs a window of `phones` phones in the living room; `script[frame]` runs at that frame's
// start with the phones' applications. Returns the window's exit code and the frames it ran.
struct WindowRun {
  int code = -1;
  int frames = 0;
};
using Step = std::function<void(std::vector<engine::Application*>&)>;

// The phones are 270 × 480 and meet in one in-process networking hub; `scene` empty leaves them
// in the scene list.
WindowRun RunPhones(int phones, int maxFrames, const std::map<int, Step>& script, const std::string& shots = ".",
                    const std::string& scene = "AnchorsWithoutPlanes") {
  torv::WindowCameraControls controls(phones);
  std::vector<engine::Application*> apps;
  torv::WindowOptions options;
  options.devices = phones;
  options.frames = maxFrames;
  options.vsync = false;
  options.screenshotFolder = shots;
  options.eventHook = controls.Hook();
  options.deviceRole = torv::NetworkingRole;
  WindowRun run;
  options.frameHook = [&](int frame) {
    run.frames = frame + 1;
    if (auto it = script.find(frame); it != script.end()) it->second(apps);
  };
  auto hub = arplatform::net::NetworkHub::Create();
  run.code = torv::RunWindow(options, [&](int index) {
    auto app = torv::CreateDevice({.screenWidth = 270, .screenHeight = 480, .randomSeed = 7u + index, .hub = hub});
    controls.Attach(*app, index);
    app->Frame(1.0f / 60);
    if (!scene.empty()) app->LoadScene(scene);
    apps.push_back(app.get());
    return app;
  });
  return run;
}

CameraPose PoseOf(engine::Application* app) {
  return app->Service<arplatform::sim::SimulatedDevice>().cameraRig().pose();
}

}  // namespace

namespace {

// Where the window shows its phones (under Xvfb a window coordinate is a pixel).
torv::DeviceLayout CurrentLayout(int phones) {
  const SDL_Point size = torv::testing::WindowSize();
  torv::DeviceLayout layout;
  layout.Update(std::vector<Vector2>(static_cast<size_t>(phones), Vector2(270, 480)), static_cast<float>(size.x),
                static_cast<float>(size.y), torv::kStatusBarHeight);
  return layout;
}

// A fresh folder for a test's screenshots, of this process alone (test runs of other builds may
// run at the same time); removed after a test that passed, kept for a look otherwise.
struct ShotFolder {
  std::filesystem::path path;
  explicit ShotFolder(const std::string& name)
      : path(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ShotFolder() {
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(path);
  }
};

// The folder's pictures in the order they were saved (each name ends in the window's shot count).
std::vector<engine::TexturePtr> Shots(const std::filesystem::path& folder) {
  std::vector<std::pair<int, std::filesystem::path>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string stem = entry.path().stem().string();
    files.emplace_back(std::stoi(stem.substr(stem.rfind('-') + 1)), entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<engine::TexturePtr> shots;
  for (const auto& [n, path] : files) shots.push_back(engine::LoadImageFile(path.string()));
  return shots;
}

// A picture's pixel at a top-left point.
engine::Color PixelAt(const engine::Texture2D& shot, Vector2 topLeft) {
  return shot.GetPixel(static_cast<int>(topLeft.x), shot.height() - 1 - static_cast<int>(topLeft.y));
}

void ShiftF12() {
  torv::testing::PushKey(SDL_KEYDOWN, SDLK_LSHIFT);
  torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
  torv::testing::PushKey(SDL_KEYUP, SDLK_LSHIFT);
}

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
  WindowRun run = RunPhones(1, 60,
                            {{3,
                              [&](auto& apps) {
                                start = PoseOf(apps[0]);
                                torv::testing::PushButtonAtCentre(SDL_BUTTON_RIGHT, true);
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_d);
                              }},
                             {40,
                              [](auto&) {
                                torv::testing::PushKey(SDL_KEYUP, SDLK_d);
                                torv::testing::PushButtonAtCentre(SDL_BUTTON_RIGHT, false);
                              }},
                             {42,
                              [&](auto& apps) {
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

// F4: both phones move to the next shipped room together, their scene restarts there and each
// camera stands at the scene's start pose of the new room.
TEST(Window, F4SwitchesEveryPhoneToTheNextRoom) {
  const auto rooms = arplatform::sim::ShippedEnvironments();
  ASSERT_GE(rooms.size(), 2u);
  std::string before, after, scene;
  bool markerKept = true;
  CameraPose pose;
  arplatform::sim::EnvironmentCamera start;
  WindowRun run =
      RunPhones(2, 30,
                {{3,
                  [&](auto& apps) {
                    before = apps[1]->template Service<arplatform::sim::SimulatedDevice>().world().description().name;
                    apps[0]->activeScene()->CreateObject("MadeBeforeTheSwitch");
                    torv::testing::PushKey(SDL_KEYDOWN, SDLK_F4);
                    torv::testing::PushKey(SDL_KEYUP, SDLK_F4);
                  }},
                 {10, [&](auto& apps) {
                    auto& device = apps[1]->template Service<arplatform::sim::SimulatedDevice>();
                    after = device.world().description().name;
                    start = device.world().description().camera;
                    pose = PoseOf(apps[0]);
                    scene = apps[0]->activeScene()->name();
                    markerKept = apps[0]->Find("MadeBeforeTheSwitch") != nullptr;
                  }}});
  ASSERT_EQ(run.frames, 30);
  EXPECT_EQ(before, rooms[0].name);
  EXPECT_EQ(after, rooms[1].name) << "the unfocused phone moved too";
  EXPECT_EQ(scene, "AnchorsWithoutPlanes");
  EXPECT_FALSE(markerKept) << "the scene started again";
  const CameraPose expected = torv::WindowCameraControls::StartPose(start, 0, 2);
  EXPECT_LT((pose.position - expected.position).magnitude(), 1e-3f) << "at the new room's start pose";
}

TEST(Window, TheCameraStopsAtAWall) {
  CameraPose last;
  WindowRun run;
  // 0.6 m in front of the north wall (its room side is at z = 3), walking into it for 1.5 s.
  run = RunPhones(1, 100,
                  {{3,
                    [](auto& apps) {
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

// The mean colour of a picture's rectangle (top-left corner, size), skipping `skipTop` rows.
engine::Color MeanColour(const engine::Texture2D& shot, int x, int y, int w, int h) {
  double r = 0, g = 0, b = 0;
  for (int row = y; row < y + h; ++row)
    for (int col = x; col < x + w; ++col) {
      const engine::Color c = PixelAt(shot, Vector2(static_cast<float>(col), static_cast<float>(row)));
      r += c.r, g += c.g, b += c.b;
    }
  const double n = static_cast<double>(w) * h;
  return engine::Color(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n));
}

// F12 saves the whole window (both phones, their labels and the open help), Shift+F12 the
// focused phone at its full screen size; each prints the file's path. The phones draw straight
// into their rectangles of the window: each shows its own camera, the gaps stay dark.
TEST(Window, F12SavesTheWindowAndShiftF12TheFocusedPhone) {
  const ShotFolder folder("torv_window_shots");
  ::testing::internal::CaptureStdout();
  torv::DeviceLayout layout;
  WindowRun run = RunPhones(2, 8,
                            {{1,
                              [&](auto&) {
                                layout = CurrentLayout(2);
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
                              }},
                             {2,
                              [](auto&) {
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F1);
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
                              }},
                             {4,
                              [](auto&) {
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_LSHIFT);
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
                                torv::testing::PushKey(SDL_KEYUP, SDLK_LSHIFT);
                              }}},
                            folder.path.string());
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(run.code, 0);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path)) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 3u) << out;
  for (const auto& f : files) EXPECT_NE(out.find("Screenshot saved: " + f.string()), std::string::npos) << out;
  auto phone = engine::LoadImageFile(files[0].string());   // torv-device1-...
  auto plain = Shots(folder.path)[0];                      // the window before the help opened
  auto window = engine::LoadImageFile(files[2].string());  // torv-window-..., with the help
  EXPECT_EQ(phone->width(), 270);
  EXPECT_EQ(phone->height(), 480);
  EXPECT_GT(window->width(), phone->width()) << "the window holds both phones side by side";

  // Below the labels, each phone's rectangle of the window is its camera picture: phone 1's
  // matches its own screenshot (both 270 × 480 here), phone 2 looks from elsewhere.
  ASSERT_EQ(plain->width(), window->width());
  const engine::Rect r1 = layout.viewport(0), r2 = layout.viewport(1);
  ASSERT_NEAR(r1.width, 270.0f, 0.5f) << "the test window shows the phones at their own size";
  const int x1 = static_cast<int>(std::lround(r1.x)), y1 = static_cast<int>(std::lround(r1.y));
  const int x2 = static_cast<int>(std::lround(r2.x)), y2 = static_cast<int>(std::lround(r2.y));
  const engine::Color own = MeanColour(*phone, 0, 60, 270, 360);
  const engine::Color first = MeanColour(*plain, x1, y1 + 60, 270, 360);
  const engine::Color second = MeanColour(*plain, x2, y2 + 60, 270, 360);
  EXPECT_NEAR(first.r, own.r, 0.03f);
  EXPECT_NEAR(first.g, own.g, 0.03f);
  EXPECT_NEAR(first.b, own.b, 0.03f);
  EXPECT_GT(std::abs(second.r - first.r) + std::abs(second.g - first.g) + std::abs(second.b - first.b), 0.02f)
      << "phone 2 has a camera of its own";
  // Round phone 2 (phone 1 has the focus outline) the window keeps its dark background: no
  // picture spills out of its rectangle.
  const engine::Color gap = engine::Color(0.07f, 0.07f, 0.08f);
  for (const Vector2 p : {Vector2(r2.x - 1, r2.y + 240), Vector2(r2.xMax() + 1, r2.y + 240),
                          Vector2(r2.x + 135, r2.y - 1), Vector2(r2.x + 135, r2.yMax() + 1), Vector2(2, 2)}) {
    const engine::Color c = PixelAt(*plain, p);
    EXPECT_NEAR(c.r, gap.r, 0.01f) << p.x << "," << p.y;
    EXPECT_NEAR(c.b, gap.b, 0.01f) << p.x << "," << p.y;
  }
}

// The mouse over a phone (no button held) lights up the scene-list button under it in the
// phone's own picture; off the phone the button looks as before; hovering never clicks.
TEST(Window, HoverLightsUpTheButtonUnderTheMouseAndNeverClicks) {
  const ShotFolder folder("torv_window_hover");
  torv::DeviceLayout layout;
  Vector2 button;
  std::string scene;
  WindowRun run =
      RunPhones(1, 14,
                {{3,
                  [&](auto& apps) {
                    layout = CurrentLayout(1);
                    button = apps[0]->template Service<engine::UISystem>().FindLabelCenter("LogDemo.scene").value();
                    ShiftF12();
                  }},
                 {4,
                  [&](auto&) {
                    const Vector2 p = layout.FromDevice(0, button);
                    torv::testing::PushMotion(static_cast<int>(p.x), static_cast<int>(p.y));
                  }},
                 {7, [](auto&) { ShiftF12(); }},
                 {8, [](auto&) { torv::testing::PushMotion(2, 2); }},  // the gap beside the phone
                 {11, [](auto&) { ShiftF12(); }},
                 {12, [&](auto& apps) { scene = apps[0]->activeScene()->name(); }}},
                folder.path.string(), "");
  ASSERT_EQ(run.code, 0);
  auto shots = Shots(folder.path);
  ASSERT_EQ(shots.size(), 3u);
  const Vector2 inside{20, button.y};  // the button's own colour, left of its label
  const engine::Color before = PixelAt(*shots[0], inside), hovered = PixelAt(*shots[1], inside),
                      after = PixelAt(*shots[2], inside);
  EXPECT_GT(hovered.b - before.b, 0.08f) << "the hovered button is bluer";
  EXPECT_NEAR(after.b, before.b, 0.01f) << "the mouse left the phone";
  EXPECT_NEAR(after.r, before.r, 0.01f);
  EXPECT_EQ(scene, "SceneSelector") << "hover never clicks";
}

// A Ctrl+click pins finger 1: the window draws a ring at it while it is held, and none once Ctrl
// is released and the finger lifted.
TEST(Window, APinnedFingerDrawsAMarker) {
  const ShotFolder folder("torv_window_marker");
  torv::DeviceLayout layout;
  Vector2 at;
  int touches = -1;
  WindowRun run =
      RunPhones(1, 12,
                {{3,
                  [&](auto&) {
                    layout = CurrentLayout(1);
                    at = layout.FromDevice(0, {135, 300});
                    torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
                  }},
                 {4,
                  [&](auto&) {
                    torv::testing::PushKey(SDL_KEYDOWN, SDLK_LCTRL);
                    torv::testing::PushButton(SDL_BUTTON_LEFT, true, int(at.x), int(at.y));
                  }},
                 {5, [&](auto&) { torv::testing::PushButton(SDL_BUTTON_LEFT, false, int(at.x), int(at.y)); }},
                 {7,
                  [&](auto& apps) {
                    touches = apps[0]->input().touchCount();
                    torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
                  }},
                 {8, [](auto&) { torv::testing::PushKey(SDL_KEYUP, SDLK_LCTRL); }},
                 {10, [](auto&) { torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12); }}},
                folder.path.string(), "TouchDemo");
  ASSERT_EQ(run.code, 0);
  EXPECT_EQ(touches, 1) << "the pinned finger is down";
  auto shots = Shots(folder.path);
  ASSERT_EQ(shots.size(), 3u);
  // Points on the ring (radius 13) that show its orange.
  auto ringPoints = [&](const engine::Texture2D& shot) {
    int orange = 0;
    for (int i = 0; i < 32; ++i) {
      const float a = static_cast<float>(i) * 6.2831853f / 32.0f;
      const engine::Color c = PixelAt(shot, at + Vector2(std::cos(a), std::sin(a)) * 13.0f);
      if (c.r > 0.85f && c.g > 0.5f && c.g < 0.8f && c.b < 0.4f) ++orange;
    }
    return orange;
  };
  EXPECT_LE(ringPoints(*shots[0]), 2) << "no finger yet";
  EXPECT_GE(ringPoints(*shots[1]), 24) << "the pinned finger's ring";
  EXPECT_LE(ringPoints(*shots[2]), 2) << "lifted with Ctrl";
}

// Two phones in one networking session: the host's label reads "Phone N · host", and it follows
// the session: gone when the host leaves, on the other phone once that one hosts.
TEST(Window, TheHostPhonesLabelSaysHost) {
  const ShotFolder folder("torv_window_host");
  torv::DeviceLayout layout;
  std::shared_ptr<arplatform::net::NetworkingSession> s1, s2;
  bool firstHosts = false;
  auto session = [](engine::Application* app) {
    return app->Service<arplatform::net::DeviceNetworking>().service().Create();
  };
  auto f12 = [](auto&) { torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12); };
  auto tab = [](auto&) {
    torv::testing::PushKey(SDL_KEYDOWN, SDLK_TAB);
    torv::testing::PushKey(SDL_KEYUP, SDLK_TAB);
  };
  WindowRun run = RunPhones(2, 52,
                            {{3,
                              [&](auto&) {
                                layout = CurrentLayout(2);
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);  // 1: phone 1 focused
                              }},
                             {4, [&](auto& apps) { (s1 = session(apps[0]))->Join("WINDOWHOST"); }},
                             {6, [&](auto& apps) { (s2 = session(apps[1]))->Join("WINDOWHOST"); }},
                             {20,
                              [&](auto&) {
                                firstHosts = s1->IsHost() && s2->IsConnected();
                                torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);  // 2: phone 1 hosts
                              }},
                             {21, tab},
                             {23, f12},                          // 3: phone 2 focused, a peer
                             {24, [&](auto&) { s1->Leave(); }},  // the session closes
                             {30, f12},                          // 4: phone 2, no session
                             {31, [&](auto&) { s2->Join("WINDOWHOST"); }},
                             {33, [&](auto&) { s1->Join("WINDOWHOST"); }},
                             {45, f12},  // 5: phone 2 hosts
                             {46, tab},
                             {48, f12},  // 6: phone 1 focused, a peer
                             {50,
                              [&](auto&) {
                                s1->Release();
                                s2->Release();
                              }}},
                            folder.path.string());
  ASSERT_EQ(run.code, 0);
  EXPECT_TRUE(firstHosts);
  auto shots = Shots(folder.path);
  ASSERT_EQ(shots.size(), 6u);
  // The right end of the focused phone's blue label.
  auto labelEnd = [&](const engine::Texture2D& shot, int phone) {
    const engine::Rect r = layout.viewport(phone);
    int end = -1;
    for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x) + 200; ++x) {
      const engine::Color c = PixelAt(shot, {static_cast<float>(x), r.y + 14});
      if (c.b > 0.85f && c.r < 0.5f && c.g > 0.5f && c.g < 0.75f) end = x - static_cast<int>(r.x);
    }
    return end;
  };
  const int plain = labelEnd(*shots[0], 0);
  ASSERT_GT(plain, 30) << "\"Phone 1\" in its blue box";
  EXPECT_GT(labelEnd(*shots[1], 0), plain + 25) << "\"Phone 1 · host\"";
  EXPECT_NEAR(labelEnd(*shots[2], 1), plain, 2) << "\"Phone 2\": a peer";
  EXPECT_NEAR(labelEnd(*shots[3], 1), plain, 2) << "the host left: no session";
  EXPECT_GT(labelEnd(*shots[4], 1), plain + 25) << "\"Phone 2 · host\"";
  EXPECT_NEAR(labelEnd(*shots[5], 0), plain, 2) << "\"Phone 1\": now a peer";
}

TEST(Window, AScreenshotNeverOverwritesAnEarlierOne) {
  const ShotFolder folder("torv_window_no_overwrite");
  const auto earlier = folder.path / "torv-window-1-phones-1.png";
  { std::ofstream(earlier) << "an earlier window's picture"; }
  ::testing::internal::CaptureStdout();
  WindowRun run =
      RunPhones(1, 6, {{1, [](auto&) { torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12); }}}, folder.path.string());
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(run.code, 0);
  std::ifstream kept(earlier);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier window's picture");
  EXPECT_TRUE(std::filesystem::exists(folder.path / "torv-window-1-phones-2.png")) << out;
}
