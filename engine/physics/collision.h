// The data of a collision-enter notification (Component::OnCollisionEnter). Each side receives
// the description of the other side: `collider`, `gameObject` and `rigidbody` name the other
// collider, its object and its body. The layer of the other side is gameObject->layer.
// Refs read as empty once their targets are destroyed.
#pragma once

#include <vector>

#include "engine/core/vector3.h"
#include "engine/scene/object_handle.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;

struct ContactPoint {
  Vector3 point;             // world position, midway between the two surfaces
  Vector3 normal;            // unit normal pointing from the other collider towards this one
  float separation = 0.0f;   // metres; negative while the colliders overlap
  Ref<Collider> thisCollider;
  Ref<Collider> otherCollider;
};

struct Collision {
  Ref<Collider> collider;       // the other collider
  Ref<GameObject> gameObject;   // the other collider's object
  Ref<Rigidbody> rigidbody;     // the other collider's body; empty when it is static
  // Velocity of the other side's body relative to this side's, just before the step in which
  // the contact began (m/s).
  Vector3 relativeVelocity;
  // Total impulse the solver applied to this side in that step (N·s).
  Vector3 impulse;
  std::vector<ContactPoint> contacts;
};

}  // namespace engine
