// Results of ray casts (see PhysicsWorld::Raycast and Physics::Raycast).
// The Refs read as empty once their targets are destroyed; keep the hit only as long as needed.
#pragma once

#include "engine/core/vector3.h"
#include "engine/scene/object_handle.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

// Whether a query reports trigger colliders. UseGlobal follows PhysicsWorld::queriesHitTriggers
// (false unless a scene changes it).
enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

struct RaycastHit {
  Vector3 point;                  // world position of the hit
  Vector3 normal;                 // unit surface normal at the hit, facing the ray
  float distance = 0.0f;          // metres from the ray's origin
  int triangleIndex = -1;         // for mesh colliders: index of the triangle (its first index / 3)
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;       // the collider's body; empty for a static collider
  Ref<GameObject> gameObject;     // the collider's object

  // The hit collider's transform; nullptr once it is destroyed.
  Transform* transform() const;
};

}  // namespace engine
