// The car game in the desktop window as a user plays it, under a virtual display: a click at the
// phone's centre places the car on the floor, the up arrow drives it, F12 saves the window.
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "app/device.h"
#include "app/window/desktop_window.h"
#include "app/window/synthetic_events.h"
#include "arplatform/sim/simulated_device.h"
#include "cargame/car/car_controller.h"

TEST(CarGameWindow, AClickPlacesTheCarAndTheUpArrowDrivesIt) {
  std::filesystem::path shots = std::filesystem::temp_directory_path() / "torv_car_game_window";
  // Clears shots left by an earlier run, which would otherwise satisfy the final .png check.
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);
  // Set by the device factory below; the frame hook captures it by reference and depends on that
  // having happened first.
  engine::Application* app = nullptr;
  CarController* car = nullptr;
  engine::Vector3 start;
  float driven = 0;
  torv::WindowOptions options;
  options.frames = 300;
  options.vsync = false;
  options.screenshotFolder = shots.string();
  options.frameHook = [&](int frame) {
    // Posed well before the click at frame 100, so the reticle has frames in which to follow the
    // view.
    if (frame == 2)
      app->Service<arplatform::sim::SimulatedDevice>().cameraRig().SetPose({{0, 1.4f, -2.2f}, 0, 45});
    if (frame == 100) torv::testing::PushButtonAtCentre(SDL_BUTTON_LEFT, true);
    if (frame == 102) torv::testing::PushButtonAtCentre(SDL_BUTTON_LEFT, false);
    // The start is recorded before the key goes down, so the distance covers only what follows the
    // press.
    if (frame == 130) {
      car = app->FindObjectOfType<CarController>();
      if (car != nullptr) start = car->transform().position();
      torv::testing::PushKey(SDL_KEYDOWN, SDLK_UP);
    }
    if (frame == 230) torv::testing::PushKey(SDL_KEYUP, SDLK_UP);
    // Read 30 frames after the key is released, so coasting counts too; without a car the distance
    // stays 0.
    if (frame == 260 && car != nullptr) driven = car->transform().position().z - start.z;
    if (frame == 262) torv::testing::PushKey(SDL_KEYDOWN, SDLK_F12);
  };
  int code = torv::RunWindow(options, [&](int) {
    auto device = torv::CreateDevice({});
    device->Frame(1.0f / 60);
    device->LoadScene("CarGame");
    app = device.get();
    return device;
  });
  ASSERT_EQ(code, 0);
  // Only compared with null: the device was handed over to RunWindow, so the car may be gone by
  // now.
  ASSERT_NE(car, nullptr) << "the click placed the car";
  EXPECT_GT(driven, 0.5f) << "the car drove forward across the floor";
  bool saved = false;
  for (const auto& entry : std::filesystem::directory_iterator(shots)) saved = saved || entry.path().extension() == ".png";
  EXPECT_TRUE(saved);
}
