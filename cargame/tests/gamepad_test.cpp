// A gamepad through SDL's game-controller API, as the window reads it: SDL's virtual joystick is
// plugged in, its east button held, and the window's event routing feeds the device. The car must
// drive exactly as it does with the up arrow held.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/window/window_input.h"
#include "cargame/tests/car_game_fixture.h"
#include "engine/core/format.h"

using namespace engine;

namespace {

// Places the car in the fixture's room and returns where it stands after `hold` presses the
// accelerator for two seconds and it coasts for one more.
Vector3 DriveFor(const std::function<void(CarGameFixture&, bool)>& hold) {
  CarGameFixture f;
  f.PlaceCarAndFlags(0);
  EXPECT_NE(f.car(), nullptr);
  if (f.car() == nullptr) return {};
  f.Frames(30);
  hold(f, true);
  f.Frames(120);
  hold(f, false);
  f.Frames(60);
  return f.car()->transform().position();
}

}  // namespace

TEST(CarGameGamepad, AVirtualGamepadDrivesLikeTheArrowKey) {
  ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  // The window opens controllers as they are plugged in.
  SDL_GameController* pad = nullptr;
  SDL_Event e;
  SDL_PumpEvents();
  while (SDL_PollEvent(&e) != 0)
    if (e.type == SDL_CONTROLLERDEVICEADDED) pad = SDL_GameControllerOpen(e.cdevice.which);
  ASSERT_NE(pad, nullptr) << "hot-plugged as a game controller: " << SDL_GetError();
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);

  torv::WindowInput router;
  torv::DeviceLayout layout;
  Vector3 byPad = DriveFor([&](CarGameFixture& f, bool down) {
    layout.Update({{1080, 1920}}, 1080, 1920, 0);
    Input* devices[] = {&f.app.input()};
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, down ? 1 : 0);  // east
    SDL_GameControllerUpdate();
    int routed = 0;
    while (SDL_PollEvent(&e) != 0)
      if (e.type == SDL_CONTROLLERBUTTONDOWN || e.type == SDL_CONTROLLERBUTTONUP) {
        router.Handle(e, layout, devices);
        ++routed;
      }
    EXPECT_EQ(routed, 1);
  });
  Vector3 byKey = DriveFor([](CarGameFixture& f, bool down) { f.app.input().QueueKey(KeyCode::UpArrow, down); });
  SDL_GameControllerClose(pad);
  SDL_JoystickDetachVirtual(index);
  SDL_Quit();

  EXPECT_GT(byKey.z, 0.5f) << "the car drove forward";
  EXPECT_LT(Vector3::Distance(byPad, byKey), 1e-4f) << fmtx::ToString(byPad) << " vs " << fmtx::ToString(byKey);
}
