/*
 * Gives a rigid body component one interface over two stores: the Bullet body while it is in the
 * world, and the values in _state while it is not. Continuous forces and accelerations only pile
 * up in _state until WorldImpl::ApplyPendingForces spends and clears them at the next step.
 * Impulses and velocity changes on a simulated body act at once and wake it. Vector inputs that
 * are not finite are logged and dropped, since a single NaN would spread through the simulation.
 */
#include "engine/physics/rigidbody.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/physics/bullet_math.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace engine {

using physics_internal::FromBt;
using physics_internal::ToBt;

namespace {
// The Bullet body when it is in the world, else nullptr.
btRigidBody* Simulated(physics_internal::BodyEntry* e) { return e != nullptr && e->inWorld ? e->body.get() : nullptr; }
}  // namespace

void Rigidbody::OnEnable() { app().Service<PhysicsWorld>().Register(*this); }

void Rigidbody::OnDisable() {
  // FindService can come back empty, whereas Service would create a world just to leave it.
  if (auto* world = app().FindService<PhysicsWorld>()) world->Unregister(*this);
}

// Harmless after an earlier OnDisable, because RemoveBody returns at once when the entry link is
// already null.
void Rigidbody::OnDestroy() { OnDisable(); }

// Returns true when the value was refused, so callers can leave in the same line.
bool Rigidbody::RefuseNonFinite(Vector3 v, const char* what) const {
  if (v.IsFinite()) return false;
  app().log().Error(std::string("Rigidbody on '") + gameObject().name + "': " + what +
                    " ignored a non-finite value");
  return true;
}

Vector3 Rigidbody::velocity() const {
  if (btRigidBody* b = Simulated(_state.entry)) return FromBt(b->getLinearVelocity());
  return _state.velocity;
}

void Rigidbody::velocity(Vector3 value) {
  if (RefuseNonFinite(value, "velocity")) return;
  // Stored in either case, though the getter prefers Bullet's value while the body is simulated.
  _state.velocity = value;
  if (btRigidBody* b = Simulated(_state.entry)) {
    b->setLinearVelocity(ToBt(value));
    b->activate(true);
  }
}

Vector3 Rigidbody::angularVelocity() const {
  if (btRigidBody* b = Simulated(_state.entry)) return FromBt(b->getAngularVelocity());
  return _state.angularVelocity;
}

void Rigidbody::angularVelocity(Vector3 value) {
  if (RefuseNonFinite(value, "angularVelocity")) return;
  _state.angularVelocity = value;
  if (btRigidBody* b = Simulated(_state.entry)) {
    b->setAngularVelocity(ToBt(value));
    b->activate(true);
  }
}

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
  // The spin adds Cross(ω, r) to the velocity of the centre of mass: 2 rad/s about y at a point 3
  // m along x adds -6 m/s along z.
  return velocity() + Vector3::Cross(angularVelocity(), worldPoint - worldCenterOfMass());
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
  if (RefuseNonFinite(force, "AddForce")) return;
  // Impulses are divided by the mass, so zero, negative and non-finite masses fall back to 1e-7.
  // An impulse of 10 on 2 kg changes the velocity by 5 m/s.
  float m = std::isfinite(mass) ? std::max(mass, 1e-7f) : 1e-7f;
  switch (mode) {
    case ForceMode::Force: _state.force += force; return;
    case ForceMode::Acceleration: _state.acceleration += force; return;
    case ForceMode::Impulse: AddVelocity(force / m); return;
    case ForceMode::VelocityChange: AddVelocity(force); return;
  }
}

void Rigidbody::AddVelocity(Vector3 change) {
  btRigidBody* b = Simulated(_state.entry);
  if (b == nullptr) {
    _state.velocity += change;
    return;
  }
  // Frozen axes take no part, as with forces.
  b->setLinearVelocity(b->getLinearVelocity() + ToBt(change) * b->getLinearFactor());
  b->activate(true);
}

void Rigidbody::AddRelativeForce(Vector3 localForce, ForceMode mode) {
  AddForce(transform().TransformDirection(localForce), mode);
}

void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 worldPosition, ForceMode mode) {
  // Both values are checked before either half is applied, so a bad position cannot leave a force
  // without its torque.
  if (RefuseNonFinite(force, "AddForceAtPosition") || RefuseNonFinite(worldPosition, "AddForceAtPosition")) return;
  AddForce(force, mode);
  // The lever arm starts at the centre of mass: 10 N along y, 2 m out along x, gives a torque of
  // 20 about z.
  AddTorque(Vector3::Cross(worldPosition - worldCenterOfMass(), force), mode);
}

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  if (RefuseNonFinite(torque, "AddTorque")) return;
  switch (mode) {
    case ForceMode::Force: _state.torque += torque; return;
    case ForceMode::Acceleration: _state.angularAcceleration += torque; return;
    case ForceMode::Impulse: {
      btRigidBody* b = Simulated(_state.entry);
      if (b == nullptr) return;  // without mass properties there is no inertia to divide by
      // Bullet applies the inverse inertia and the frozen-axis factor itself here; the velocity
      // change below has to multiply by the factor explicitly.
      b->applyTorqueImpulse(ToBt(torque));
      b->activate(true);
      return;
    }
    case ForceMode::VelocityChange: {
      btRigidBody* b = Simulated(_state.entry);
      if (b == nullptr) {
        _state.angularVelocity += torque;
        return;
      }
      b->setAngularVelocity(b->getAngularVelocity() + ToBt(torque) * b->getAngularFactor());
      b->activate(true);
      return;
    }
  }
}

void Rigidbody::AddRelativeTorque(Vector3 localTorque, ForceMode mode) {
  AddTorque(transform().TransformDirection(localTorque), mode);
}

Vector3 Rigidbody::centerOfMass() const {
  auto* e = _state.entry;
  // Asks only for a built body, not for one in the world, so the value remains readable while the
  // body is taken out.
  return e != nullptr && e->body ? FromBt(e->principal.getOrigin()) : Vector3::zero();
}

Vector3 Rigidbody::worldCenterOfMass() const {
  auto* e = _state.entry;
  // Bullet's body origin is the centre of mass, so no offset is added; without a body the object's
  // position stands in.
  if (e != nullptr && e->body) return FromBt(e->body->getWorldTransform().getOrigin());
  return transform().position();
}

Vector3 Rigidbody::inertiaTensor() const {
  auto* e = _state.entry;
  // These moments belong to the axes given by inertiaTensorRotation. Kinematic bodies report zero,
  // as do bodies not built yet.
  return e != nullptr && e->body && !e->kinematic ? FromBt(e->inertia) : Vector3::zero();
}

Quaternion Rigidbody::inertiaTensorRotation() const {
  auto* e = _state.entry;
  return e != nullptr && e->body ? FromBt(e->principal.getRotation()) : Quaternion::identity();
}

bool Rigidbody::IsSleeping() const {
  btRigidBody* b = Simulated(_state.entry);
  // Kinematic bodies and bodies outside the world count as awake.
  return b != nullptr && !b->isKinematicObject() && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
  if (btRigidBody* b = Simulated(_state.entry)) b->activate(true);
}

void Rigidbody::Sleep() {
  btRigidBody* b = Simulated(_state.entry);
  if (b == nullptr || b->isKinematicObject()) return;
  // Motion is cleared before the state changes, so a later WakeUp does not resume the old
  // velocity.
  b->setLinearVelocity(btVector3(0, 0, 0));
  b->setAngularVelocity(btVector3(0, 0, 0));
  b->setActivationState(ISLAND_SLEEPING);
}

}  // namespace engine
