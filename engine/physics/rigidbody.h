// Rigidbody: makes its object a physics body. The colliders on the object and on its children
// (down to the next Rigidbody) form the body's shape; its centre of mass and inertia follow
// from them, each collider weighing in proportion to its volume. A body without colliders
// moves freely with the inertia of a 0.5 m sphere at its object's origin.
//
// Dynamic bodies are moved by the simulation: their poses are written to their objects after
// every physics step. Moving a dynamic body's transform by hand teleports it. Kinematic bodies
// (isKinematic) follow their objects' transforms and push dynamic bodies out of the way.
// The body takes part in the world while the component is enabled on an active object.
//
// Forces accumulate until the next physics step and are integrated over it, so a component's
// FixedUpdate is the place to push; impulses and velocity changes act at once. Applying any of
// them wakes a sleeping body. Angular quantities are in radians and follow the engine's
// rotation convention (Quaternion::AngleAxis): a positive angular velocity about an axis turns
// the way AngleAxis turns for a positive angle about it.
//
// Settings are plain fields read at each physics step; copies take the settings only.
#pragma once

#include <cstdint>

#include "engine/core/quaternion.h"
#include "engine/core/vector3.h"
#include "engine/scene/component.h"

namespace engine {

namespace physics_internal {
struct BodyEntry;
struct WorldImpl;
}  // namespace physics_internal

enum class ForceMode {
  Force,           // N, integrated over the step: Δv = F / m · dt
  Acceleration,    // m/s², integrated over the step whatever the mass: Δv = a · dt
  Impulse,         // N·s, at once: Δv = J / m
  VelocityChange,  // m/s, at once whatever the mass
};

// Axes of world motion or rotation held fixed by the solver.
enum class RigidbodyConstraints : uint32_t {
  None = 0,
  FreezePositionX = 1u << 1,
  FreezePositionY = 1u << 2,
  FreezePositionZ = 1u << 3,
  FreezeRotationX = 1u << 4,
  FreezeRotationY = 1u << 5,
  FreezeRotationZ = 1u << 6,
  FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
  FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
  FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasConstraint(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

class Rigidbody final : public Behaviour<Rigidbody> {
 public:
  float mass = 1.0f;             // kg; values below 1e-7 (or non-finite) count as 1e-7
  // Linear damping per second: each step scales the velocity by 1 / (1 + drag · dt).
  float drag = 0.0f;
  float angularDrag = 0.05f;     // the same for the angular velocity
  bool useGravity = true;
  bool isKinematic = false;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  float maxAngularVelocity = 7.0f;  // rad/s; faster spins are clamped after each step

  // World velocity of the centre of mass (m/s) and angular velocity (rad/s). Writing wakes the
  // body; non-finite values are refused with an error line.
  Vector3 velocity() const;
  void velocity(Vector3 value);
  Vector3 angularVelocity() const;
  void angularVelocity(Vector3 value);
  // Velocity of the body's material at a world point.
  Vector3 GetPointVelocity(Vector3 worldPoint) const;

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vector3 localForce, ForceMode mode = ForceMode::Force);
  // A force at a world point also turns the body about its centre of mass.
  void AddForceAtPosition(Vector3 force, Vector3 worldPosition, ForceMode mode = ForceMode::Force);
  // Torque in N·m (Force), rad/s² (Acceleration, whatever the inertia), N·m·s (Impulse) or
  // rad/s (VelocityChange), about world axes. An angular impulse needs the body's inertia, so it
  // is ignored until the body is in the world.
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vector3 localTorque, ForceMode mode = ForceMode::Force);

  // Centre of mass in the object's local frame and in the world; principal moments of inertia
  // (kg·m²) and the rotation of their axes relative to the object. Known once the body is in the
  // world (after it is enabled and the next physics sync); the inertia of a kinematic body is zero.
  Vector3 centerOfMass() const;
  Vector3 worldCenterOfMass() const;
  Vector3 inertiaTensor() const;
  Quaternion inertiaTensorRotation() const;

  bool IsSleeping() const;
  void WakeUp();
  void Sleep();

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  friend struct physics_internal::WorldImpl;
  bool RefuseNonFinite(Vector3 v, const char* what) const;
  void AddVelocity(Vector3 change);

  // Run-time state: a copy starts at rest with nothing pending.
  struct State {
    physics_internal::BodyEntry* entry = nullptr;
    Vector3 velocity, angularVelocity;  // while the body is not in the world
    Vector3 force, acceleration;        // pending until the next step
    Vector3 torque, angularAcceleration;
  };
  Transient<State> _state;
};

}  // namespace engine
