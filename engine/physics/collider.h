// Collider: the base of the collider components (BoxCollider, SphereCollider, CapsuleCollider,
// MeshCollider). A collider takes part in the physics world while it is enabled on an active
// object: OnEnable adds it, OnDisable and OnDestroy remove it. It moves with the nearest
// Rigidbody on its object or an ancestor (several colliders then form one compound body);
// without one it is static and follows its object's transform at each physics step.
//
// Settings are plain fields, read at each physics step: a change rebuilds what it affects. The
// collider's layer is its object's GameObject::layer. Copies (templates, Instantiate) take the
// settings only; the physics state is made afresh when the copy is enabled.
#pragma once

#include "engine/scene/component.h"

namespace engine {

class Rigidbody;
namespace physics_internal {
struct ColliderEntry;
struct WorldImpl;
}  // namespace physics_internal

class Collider : public Component {
 public:
  enum class Kind { Box, Sphere, Capsule, Mesh };

  // A trigger reports overlaps (OnTriggerEnter) and never pushes anything. Trigger pairs need
  // a Rigidbody (dynamic or kinematic) on at least one side.
  bool isTrigger = false;
  // Surface response; a contact uses the geometric mean of its two colliders' values. The
  // colliders of one body share their average.
  float friction = 0.6f;
  float bounciness = 0.0f;  // 0 (no bounce) to 1

  virtual Kind kind() const = 0;

  // The body this collider moves with, as of the last physics sync; nullptr while static or
  // not in the world. Valid within the current callback.
  Rigidbody* attachedRigidbody() const;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct physics_internal::WorldImpl;
  // Run-time state: a copy is registered on its own.
  struct Registration {
    physics_internal::ColliderEntry* entry = nullptr;
  };
  Transient<Registration> _registration;
};

}  // namespace engine
