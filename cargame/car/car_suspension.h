// CarSuspension: carries the car on four springs at its wheels instead of letting its colliders
// slide on the room's mesh, whose triangle seams would catch a rolling body (the way driving
// games float their cars). Each physics step a ray from above each wheel looks down for the
// environment mesh (layer "ARMeshLiDAR"); a wheel that finds it within reach pushes the body up
// by the spring's compression and against the wheel's vertical speed. The body's own colliders
// still meet walls, furniture and flags.
#pragma once

#include <vector>

#include "engine/core/vector3.h"
#include "engine/physics/rigidbody.h"

class CarSuspension : public engine::Behaviour<CarSuspension> {
 public:
  engine::Ref<engine::Rigidbody> body;
  // Where the springs hold the car, in its local frame, at the height the rays start from.
  std::vector<engine::Vector3> anchors;
  float restLength = 0.09f;        // metres from an anchor to the ground at zero spring force
  float springStrength = 2500.0f;  // N per metre of compression
  float damping = 150.0f;          // N per m/s of the anchor's vertical speed

  void FixedUpdate() override;
  // Wheels on the ground at the last step.
  int groundedWheels() const { return _grounded; }

 private:
  engine::Transient<int> _grounded = 0;
};
