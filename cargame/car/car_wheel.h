// CarWheel: a wheel of the car; spins about its own x axis (its local right) by
// SpeedOffset × WheelSpeed degrees per second. The car sets WheelSpeed.
#pragma once

#include "engine/scene/component.h"

class CarWheel : public engine::Behaviour<CarWheel> {
 public:
  float SpeedOffset = 10.0f;  // degrees per second per unit of wheel speed

  float WheelSpeed() const { return _wheelSpeed; }
  void WheelSpeed(float value) { _wheelSpeed = value; }

  void Update() override;

 private:
  engine::Transient<float> _wheelSpeed = 0.0f;
};
