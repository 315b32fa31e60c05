/*
 * Turns button notifications into car commands in two stages: a callback stores whether its button
 * is down, and the physics step reads the stored flags and drives the car. The flags link the two,
 * so a held button keeps acting on every step until a later callback clears it. Callbacks begin
 * once Awake has registered this object, and a car has to be bound before a flag has an effect.
 */
#include "cargame/input/player_input_controller.h"

#include "cargame/core/logger.h"

void PlayerInputController::Awake() {
  _playerControls = std::make_unique<Fennel::Controllers::PlayerControls>(app());
  _playerControls->Enable();
  _playerControls->Player().SetCallbacks(this);
}

void PlayerInputController::OnDestroy() { _playerControls.reset(); }

void PlayerInputController::FixedUpdate() {
  CarController* car = carController.get();
  if (car == nullptr) {
    Logger::Instance(app())->LogInfo("CarController is null...");
    return;
  }
  // The four tests are independent, so opposite inputs held together both reach the car.
  if (accelerate) car->Accelerate();
  if (reverse) car->Reverse();
  if (turnLeft) car->TurnLeft();
  if (turnRight) car->TurnRight();
}

void PlayerInputController::Store(bool& flag, const char* handler, const engine::InputActionCallbackContext& context) {
  flag = context.ReadValueAsButton();
  Logger::Instance(app())->LogInfo(std::string(handler) + "..." + (flag ? "True" : "False"));
}

void PlayerInputController::OnAccelerate(const engine::InputActionCallbackContext& c) { Store(accelerate, "OnAccelerate", c); }
void PlayerInputController::OnReverse(const engine::InputActionCallbackContext& c) { Store(reverse, "OnReverse", c); }
void PlayerInputController::OnTurnLeft(const engine::InputActionCallbackContext& c) { Store(turnLeft, "OnTurnLeft", c); }
void PlayerInputController::OnTurnRight(const engine::InputActionCallbackContext& c) { Store(turnRight, "OnTurnRight", c); }
