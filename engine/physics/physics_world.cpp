/*
 * Drives a Bullet dynamics world from the engine's colliders and rigid bodies. PhysicsWorld is a
 * thin front for WorldImpl, which owns one entry per registered component, while the component
 * holds a raw pointer back to it; the two links are made and cut together. Registering adds an
 * entry and marks the structure dirty, and leaves the Bullet side to the next sync. A step syncs,
 * applies settings and gathered forces, lets Bullet advance, checks the results, writes poses back
 * and then processes contacts.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_math.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/application.h"
#include "engine/scene/game_object.h"

namespace engine {

using physics_internal::BodyEntry;
using physics_internal::ColliderEntry;
using physics_internal::WorldImpl;

// _layers is declared before _impl, so it exists when WorldImpl reads its version and is destroyed
// only after WorldImpl is gone.
PhysicsWorld::PhysicsWorld(Application& app)
    : _app(app), _impl(std::make_unique<WorldImpl>(*this, app, _layers)) {}

// Defaulted here because unique_ptr needs the complete WorldImpl to delete it, and the header only
// forward-declares that type.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::gravity(Vector3 value) {
  if (!value.IsFinite()) {
    _app.log().Error("Physics: gravity " + std::to_string(value.x) + ", " + std::to_string(value.y) + ", " +
                     std::to_string(value.z) + " is not finite; it stays as it was");
    return;
  }
  _gravity = value;
}

void PhysicsWorld::OnFixedStep(float fixedDeltaSeconds) {
  // Written as a negated comparison so that NaN, which compares false, is dropped along with zero
  // and negative steps.
  if (!(fixedDeltaSeconds > 0.0f) || !std::isfinite(fixedDeltaSeconds)) return;
  _impl->Step(fixedDeltaSeconds);
}

void PhysicsWorld::SyncTransforms() {
  _impl->SyncStructure();
  _impl->SyncPoses();
}

size_t PhysicsWorld::colliderCount() const { return _impl->colliders.size(); }
size_t PhysicsWorld::bodyCount() const { return _impl->bodies.size(); }
size_t PhysicsWorld::simulatedObjectCount() const {
  return static_cast<size_t>(_impl->world->getNumCollisionObjects());
}

void PhysicsWorld::Register(Collider& collider) { _impl->AddCollider(collider); }
void PhysicsWorld::Unregister(Collider& collider) { _impl->RemoveCollider(collider); }
void PhysicsWorld::Register(Rigidbody& body) { _impl->AddBody(body); }
void PhysicsWorld::Unregister(Rigidbody& body) { _impl->RemoveBody(body); }

namespace physics_internal {

WorldImpl::WorldImpl(PhysicsWorld& owner_, Application& app_, PhysicsLayers& layers_)
    : owner(owner_), app(app_), layers(layers_) {
  filter.world = this;
  // Bullet's world keeps plain pointers to these four parts and does not delete them, so they are
  // made first and have to outlive it.
  configuration = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher = std::make_unique<btCollisionDispatcher>(configuration.get());
  broadphase = std::make_unique<btDbvtBroadphase>();
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                    configuration.get());
  // Static geometry is updated by hand when it moves; Bullet refreshes only active objects.
  world->setForceUpdateAllAabbs(false);
  // Bullet stores only this address, so the filter must live as long as the world uses it.
  world->getPairCache()->setOverlapFilterCallback(&filter);
  // Deterministic solving: fixed iteration count, no randomised constraint order.
  world->getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
  world->setGravity(btVector3(0, 0, 0));  // applied per body, see ApplyBodySettings
  layersVersion = layers.version();
}

WorldImpl::~WorldImpl() {
  // Components outlive the world only when the Application is torn down oddly; cut their links.
  for (auto& b : bodies) {
    RemoveFromWorld(*b);
    b->component->_state.entry = nullptr;
  }
  for (auto& c : colliders) {
    RemoveFromWorld(*c);
    c->component->_registration.entry = nullptr;
  }
}

BodyEntry* WorldImpl::EntryOf(const Rigidbody& b) { return b._state.entry; }

void WorldImpl::AddCollider(Collider& c) {
  if (c._registration.entry != nullptr) return;
  auto entry = std::make_unique<ColliderEntry>();
  entry->component = &c;
  // Colliders and bodies draw from one counter, so a later registration gets a higher serial,
  // whichever kind it is.
  entry->serial = ++nextSerial;
  entry->info.collider = entry.get();
  // The entry sits on the heap behind a unique_ptr, so this pointer stays valid when the vector
  // grows.
  c._registration.entry = entry.get();
  colliders.push_back(std::move(entry));
  structureDirty = true;
}

void WorldImpl::RemoveCollider(Collider& c) {
  ColliderEntry* e = c._registration.entry;
  if (e == nullptr) return;
  if (BodyEntry* owner = e->owner) {
    // The compound still points at this collider's shape: take the body out until it is rebuilt.
    RemoveFromWorld(*owner);
    owner->dirty = true;
    auto& kids = owner->children;
    kids.erase(std::remove(kids.begin(), kids.end(), e), kids.end());
  }
  DestroyBullet(*e);
  ForgetPairs(e->serial);
  c._registration.entry = nullptr;
  auto it = std::find_if(colliders.begin(), colliders.end(), [&](const auto& p) { return p.get() == e; });
  // Frees the entry, which is why the owner's child list and the component's link are cut first.
  if (it != colliders.end()) colliders.erase(it);
  structureDirty = true;
}

void WorldImpl::AddBody(Rigidbody& b) {
  if (b._state.entry != nullptr) return;
  auto entry = std::make_unique<BodyEntry>();
  entry->component = &b;
  entry->serial = ++nextSerial;
  entry->info.body = entry.get();
  b._state.entry = entry.get();
  bodies.push_back(std::move(entry));
  structureDirty = true;
}

void WorldImpl::RemoveBody(Rigidbody& b) {
  BodyEntry* e = b._state.entry;
  if (e == nullptr) return;
  RemoveFromWorld(*e);  // keeps the motion in the component, so a body enabled again carries on
  // The colliders outlive their body. Each one loses its owner and is flagged for a rebuild, so
  // that it can stand as a static collider after the next sync.
  for (auto& c : colliders) {
    if (c->owner != e) continue;
    c->owner = nullptr;
    c->needsRebuild = true;
    RemoveFromWorld(*c);
  }
  b._state.entry = nullptr;
  auto it = std::find_if(bodies.begin(), bodies.end(), [&](const auto& p) { return p.get() == e; });
  if (it != bodies.end()) bodies.erase(it);
  // writeOrder holds raw pointers; one left behind would make WriteBack read freed memory.
  writeOrder.erase(std::remove(writeOrder.begin(), writeOrder.end(), e), writeOrder.end());
  structureDirty = true;
}

void WorldImpl::Step(float dt) {
  stepSeconds = dt;
  SyncStructure();
  SyncPoses();
  for (auto& b : bodies)
    if (b->inWorld) {
      ApplyBodySettings(*b, dt);
      ApplyPendingForces(*b);
    }
  // With zero substeps allowed, Bullet takes dt whole as one step instead of cutting it into fixed
  // slices and carrying a remainder over.
  world->stepSimulation(dt, 0, dt);
  // Bullet leaves moved bodies' bounds at their pre-step poses; queries need the new ones.
  world->updateAabbs();
  // Runs before WriteBack, so a pose refused here never reaches the object's transform.
  for (auto& b : bodies)
    if (b->inWorld && !b->kinematic) AfterStep(*b);
  WriteBack();
  ProcessContacts();
}

void WorldImpl::ApplyPendingForces(BodyEntry& b) {
  auto& s = b.component->_state;
  btRigidBody& body = *b.body;
  b.preStepVelocity = body.getLinearVelocity();
  if (!b.kinematic) {
    // The acceleration is multiplied by the mass that Bullet later divides by: 2 m/s² on a 5 kg
    // body adds 10 N.
    btVector3 force = ToBt(s.force + s.acceleration * b.mass);
    // Angular acceleration becomes torque through the world inertia tensor I = R·diag(I₀)·Rᵀ.
    btMatrix3x3 r = body.getWorldTransform().getBasis();
    btVector3 local = r.transpose() * ToBt(s.angularAcceleration);
    btVector3 torque = ToBt(s.torque) + r * (local * body.getLocalInertia());
    // Wakes the body only for a real push; otherwise a resting body could never stay asleep.
    if (!force.fuzzyZero() || !torque.fuzzyZero()) {
      body.activate(true);
      body.applyCentralForce(force);
      body.applyTorque(torque);
    }
  }
  // Cleared for kinematic bodies too, so forces gathered in that state are not released when the
  // body turns dynamic.
  s.force = s.acceleration = s.torque = s.angularAcceleration = Vector3::zero();
}

void WorldImpl::AfterStep(BodyEntry& b) {
  btRigidBody& body = *b.body;
  const btTransform& t = body.getWorldTransform();
  // The squared length is enough to test a whole vector, since one NaN or infinite component makes
  // the sum non-finite.
  bool finite = std::isfinite(t.getOrigin().length2()) && std::isfinite(t.getRotation().length2()) &&
                std::isfinite(body.getLinearVelocity().length2()) && std::isfinite(body.getAngularVelocity().length2());
  if (!finite || t.getOrigin().length() > 1e8f) {
    app.log().Error("Physics: the body of '" + b.component->gameObject().name +
                    "' left the representable range; it was put back at its last pose and stopped");
    // The last pose is the object's, while Bullet places a body by its centre of mass; `principal`
    // leads from one to the other. With the object at x = 0 and the centre 5 m along x, the body
    // goes back to x = 5.
    btTransform back = MakeTransform(b.lastPosition, b.lastRotation) * b.principal;
    body.setWorldTransform(back);
    body.setInterpolationWorldTransform(back);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    world->updateSingleAabb(&body);
    return;
  }
  float maxSpin = b.component->maxAngularVelocity;
  if (std::isfinite(maxSpin) && maxSpin >= 0.0f) {
    btVector3 w = body.getAngularVelocity();
    float spin = w.length();
    // Scaling keeps the spin axis: a spin of 14 with a limit of 7 is halved. The divisor is above
    // zero because it exceeds a limit of at least zero.
    if (spin > maxSpin) body.setAngularVelocity(w * (maxSpin / spin));
  }
}

void WorldImpl::WriteBack() {
  // Parents come first because moving a parent carries its children along; a child's own pose,
  // written later, then stands.
  for (BodyEntry* b : writeOrder) {
    if (!b->inWorld || b->kinematic) continue;
    btTransform pose = b->body->getWorldTransform() * b->principal.inverse();
    Transform& t = b->component->transform();
    t.position(FromBt(pose.getOrigin()));
    t.rotation(FromBt(pose.getRotation()));
    // Remember what the transform reads back, so only a change by hand counts as a teleport.
    b->lastPosition = t.position();
    b->lastRotation = t.rotation();
  }
}

// Fills both outputs even when it returns false, so the result has to be tested before they are
// used. A finite position is still refused from 1e8 m on along an axis.
bool ReadPose(const GameObject& object, Vector3& position, Quaternion& rotation) {
  position = object.transform().position();
  rotation = object.transform().rotation();
  constexpr float kFar = 1e8f;
  return position.IsFinite() && rotation.IsFinite() && std::fabs(position.x) < kFar && std::fabs(position.y) < kFar &&
         std::fabs(position.z) < kFar;
}

}  // namespace physics_internal

}  // namespace engine
