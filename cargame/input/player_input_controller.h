// PlayerInputController: the scene's driver. It makes and enables the PlayerControls, listens to
// the four actions (each notification stores the action's button value in its flag and writes
// "OnAccelerate...True" and the like to the game log) and, once per physics step, applies the
// held actions to the registered car in the order accelerate, reverse, turn left, turn right.
// Until a car registers it writes "CarController is null..." every physics step.
#pragma once

#include <memory>

#include "cargame/car/car_controller.h"
#include "cargame/input/player_controls.h"

class PlayerInputController : public engine::Behaviour<PlayerInputController>,
                              public Fennel::Controllers::PlayerControls::IPlayerActions {
 public:
  bool turnLeft = false;
  bool turnRight = false;
  bool accelerate = false;
  bool reverse = false;
  engine::Ref<CarController> carController;

  Fennel::Controllers::PlayerControls* playerControls() const { return _playerControls.get(); }

  void Awake() override;
  void OnDestroy() override;
  void FixedUpdate() override;

  void OnAccelerate(const engine::InputActionCallbackContext& context) override;
  void OnReverse(const engine::InputActionCallbackContext& context) override;
  void OnTurnLeft(const engine::InputActionCallbackContext& context) override;
  void OnTurnRight(const engine::InputActionCallbackContext& context) override;

  void Bind(CarController* car) { carController = engine::Ref<CarController>(car); }

 private:
  void Store(bool& flag, const char* handler, const engine::InputActionCallbackContext& context);
  engine::Transient<std::unique_ptr<Fennel::Controllers::PlayerControls>> _playerControls;
};
