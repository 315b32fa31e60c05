/*
 * Holds the body up with one damped spring per anchor, worked out afresh in each physics step.
 */
#include "cargame/car/car_suspension.h"

#include <algorithm>

#include "engine/physics/physics.h"
#include "engine/scene/game_object.h"

using namespace engine;

void CarSuspension::FixedUpdate() {
  _grounded = 0;
  Rigidbody* rb = body.get();
  if (rb == nullptr) return;
  LayerMask mesh = LayerMask::GetMask(app(), "ARMeshLiDAR");
  for (Vector3 anchor : anchors) {
    Vector3 from = transform().TransformPoint(anchor);
    RaycastHit hit;
    if (!Physics::Raycast(app(), from, Vector3::down(), hit, restLength, mesh)) continue;
    _grounded = _grounded + 1;
    float compression = restLength - hit.distance;
    float force = springStrength * compression - damping * rb->GetPointVelocity(from).y;
    // Springs only push: at 0.02 m of compression (50 N), an anchor rising at 0.5 m/s loses 75 N
    // to damping, and the resulting -25 N becomes 0.
    rb->AddForceAtPosition(Vector3::up() * std::max(0.0f, force), from);
  }
}
