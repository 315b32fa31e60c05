/*
 * Scales the spin by the frame time and multiplies it on the right of the local rotation, which
 * keeps the axis the wheel's own.
 */
#include "cargame/car/car_wheel.h"

#include "engine/scene/application.h"

void CarWheel::Update() {
  float degrees = SpeedOffset * _wheelSpeed * app().time().deltaTime();
  transform().localRotation(transform().localRotation() * engine::Quaternion::AngleAxis(degrees, engine::Vector3::right()));
}
