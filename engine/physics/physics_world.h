// PhysicsWorld: the physics simulation of one Application, built on Bullet. Created on first use
// by app.Service<PhysicsWorld>() (colliders and bodies do that when they are enabled) and alive
// as long as the Application. Nothing is shared between Applications.
//
// Coordinates are the engine's: metres, y up, z forward, x right; rotations are the engine's
// quaternions. Bullet works in the same axes, so nothing is converted but the types.
//
// One fixed step (the Application calls OnFixedStep once per fixed step, right after every
// component's FixedUpdate, 0.02 s apart by default):
//   1. sync: colliders and bodies added, removed, re-parented, resized, re-layered or switched
//      to or from trigger or kinematic are rebuilt; static colliders and kinematic bodies take
//      their objects' poses; a dynamic body whose object was moved by hand is teleported there;
//   2. pending forces and torques are applied (waking the bodies they push);
//   3. Bullet advances by exactly one step of the given length (no substeps);
//   4. dynamic bodies' poses are written to their objects (parents before children);
//   5. collision-enter and trigger-enter notifications are delivered, ordered by the colliders'
//      registration order. A notification goes to the enabled components of each collider's
//      object and, when the collider sits on a child, of its body's object; components and
//      objects destroyed meanwhile are skipped.
// Bullet finds contacts at the start of its step, before it moves the bodies: bodies that come
// to touch during one step are reported after the next one.
//
// Which colliders meet: never two of one body; never two on layers the matrix keeps apart (for
// this a body's colliders all count as on its object's layer; ray casts test each collider's own
// layer); a trigger and anything only when one side has a Rigidbody, kinematic or dynamic; two
// solid colliders only when one side is a dynamic body.
//
// Determinism: the same scene driven by the same inputs gives the same results run after run
// (fixed step, single-threaded solver without randomisation, everything iterated in
// registration order).
//
// Queries see the world as of the last step or sync: transforms changed since then are not seen
// until the next step or SyncTransforms(); colliders enabled since then are, and colliders
// disabled or deactivated since then are not.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/vector3.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_layers.h"
#include "engine/physics/raycast_hit.h"
#include "engine/scene/application_service.h"

namespace engine {

class Application;
class Collider;
class Rigidbody;
namespace physics_internal {
struct WorldImpl;
}

class PhysicsWorld : public ApplicationService {
 public:
  // Ray casts reach at most this far, whatever maxDistance says (metres).
  static constexpr float kMaxRayDistance = 1.0e6f;

  explicit PhysicsWorld(Application& app);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void OnFixedStep(float fixedDeltaSeconds) override;

  PhysicsLayers& layers() { return _layers; }
  const PhysicsLayers& layers() const { return _layers; }

  Vector3 gravity() const { return _gravity; }
  void gravity(Vector3 value);

  // Whether queries with QueryTriggerInteraction::UseGlobal report triggers.
  bool queriesHitTriggers = false;
  // Whether ray casts hit mesh triangles from behind.
  bool queriesHitBackfaces = false;

  // The closest hit along the ray within maxDistance on the layers in layerMask. The direction
  // need not be unit length; a zero, non-finite or too short direction, a non-finite origin or a
  // maxDistance that is not above zero is a miss. A ray that starts inside a box, sphere or
  // capsule does not hit it.
  bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kMaxRayDistance,
               LayerMask layerMask = LayerMask::Everything(),
               QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
  // Every collider the ray hits (its nearest hit each), nearest first.
  std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = kMaxRayDistance,
                                     LayerMask layerMask = LayerMask::Everything(),
                                     QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

  // Runs step 1 now, so queries see transforms changed since the last step.
  void SyncTransforms();

  // Counts for diagnostics and tests: colliders and bodies registered, and those in Bullet.
  size_t colliderCount() const;
  size_t bodyCount() const;
  size_t simulatedObjectCount() const;

  // Plumbing for the components' OnEnable and OnDisable.
  void Register(Collider& collider);
  void Unregister(Collider& collider);
  void Register(Rigidbody& body);
  void Unregister(Rigidbody& body);

 private:
  Application& _app;
  PhysicsLayers _layers;
  Vector3 _gravity{0.0f, -9.81f, 0.0f};
  std::unique_ptr<physics_internal::WorldImpl> _impl;
};

}  // namespace engine
