/*
 * Ties a collider's enabled state to its registration in the PhysicsWorld service.
 */
#include "engine/physics/collider.h"

#include "engine/physics/physics_world.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/application.h"

namespace engine {

Rigidbody* Collider::attachedRigidbody() const {
  // The entry or its owner may be null, and both cases give a null body.
  const physics_internal::ColliderEntry* e = _registration.entry;
  return e != nullptr && e->owner != nullptr ? e->owner->component : nullptr;
}

void Collider::OnEnable() { app().Service<PhysicsWorld>().Register(*this); }

void Collider::OnDisable() {
  // With no world present there is nothing to leave.
  if (auto* world = app().FindService<PhysicsWorld>()) world->Unregister(*this);
}

void Collider::OnDestroy() { OnDisable(); }

}  // namespace engine
