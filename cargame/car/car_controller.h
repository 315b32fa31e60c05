// CarController: the placed car. The input controller calls Accelerate, Reverse, TurnLeft and
// TurnRight once per physics step while the matching action is held: accelerating pushes the body
// along the car's forward direction by `speed` m/s² (reverse backwards) and sets the wheels'
// speed; turning adds a torque about the car's up direction, only while the car moves at least
// minSpeedBeforeTorque along world x or z. Each frame the wheels stop at or below
// minSpeedBeforeIdle and, with showStats, `speedText` shows the speed in miles per hour
// ("2.2 Mph" at 1 m/s). A collision with the "Target" part of a placed flag marks that flag
// reached, hides the part and tells the mission manager.
//
// When the car is created it finds its wheels and registers with the scene's input controller.
// Falling off the mesh: each physics step the car remembers the last point of the environment
// mesh (layer "ARMeshLiDAR") it stood on; when it falls more than kFallLimit metres below that
// point it is put back there, at rest, and a warning names where.
#pragma once

#include <vector>

#include "cargame/car/car_wheel.h"
#include "cargame/core/singleton.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/widgets.h"

class CarController : public engine::Behaviour<CarController, Marrow::Core::Singletons::Singleton<CarController>> {
 public:
  static constexpr float kMetresPerSecondToMph = 2.236936f;
  static constexpr float kFallLimit = 1.0f;

  float speed = 1.0f;
  float torque = 1.0f;
  float minSpeedBeforeTorque = 0.3f;
  float minSpeedBeforeIdle = 0.2f;
  engine::Ref<engine::Rigidbody> carRigidBody;
  bool showStats = false;
  engine::Ref<engine::Text> speedText;
  std::vector<engine::Ref<CarWheel>> wheels;

  void Awake() override;
  void FixedUpdate() override;
  void Update() override;
  void OnCollisionEnter(const engine::Collision& collision) override;

  void Accelerate();
  void Reverse();
  void TurnLeft();
  void TurnRight();
  void AddWheelsSpeed(float wheelSpeed);
  bool canApplyTorque() const;

  // The speed read-out for a speed in m/s: "{0:0.#}" of the miles per hour, then " Mph".
  static std::string SpeedText(float metresPerSecond);

 private:
  void KeepOnMesh();
  struct Ground {
    bool known = false;
    engine::Vector3 point;
  };
  engine::Transient<Ground> _lastGround;
};
