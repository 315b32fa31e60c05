// Bodies: building a Rigidbody's compound from its colliders, its mass properties, and the
// per-step settings (damping, gravity, constraints, surface response).
#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_math.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/world_impl.h"
#include "engine/scene/game_object.h"

namespace engine::physics_internal {

namespace {

// A body without colliders weighs like a solid sphere of 0.5 m radius.
btVector3 DefaultInertia(float mass) { return btVector3(1, 1, 1) * (0.4f * mass * 0.25f); }

// Bullet scales velocity by (1 - d)^dt per step; this d gives the engine's 1 / (1 + k·dt).
float BulletDamping(float perSecond, float dt) {
  // NaN, infinite, zero and negative drag are all treated as no damping.
  if (!std::isfinite(perSecond) || perSecond <= 0.0f) return 0.0f;
  // Solving (1 - d)^dt = 1 / (1 + k·dt) for d gives this power. With k = 1 and dt = 0.02, d = 1 -
  // 1.02^-50, about 0.628, and 0.372^0.02 is about 0.980, which is 1 / 1.02.
  return std::clamp(1.0f - std::pow(1.0f + perSecond * dt, -1.0f / dt), 0.0f, 1.0f);
}

// Non-finite input falls to lo, even positive infinity: with limits 0 and 1, a value of 5 gives 1
// but infinity gives 0. The test comes first because clamping a NaN would return NaN.
float Sanitised(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : lo; }

}  // namespace

// Takes the body out of the world, gives it a new compound made from its current colliders, and
// puts it back if it is active and has a readable pose. The btRigidBody itself is created once and
// reused, so pointers to it survive a rebuild.
void WorldImpl::RebuildBody(BodyEntry& b) {
  RemoveFromWorld(b);
  const Rigidbody& rb = *b.component;
  const GameObject& object = rb.gameObject();
  b.kinematic = rb.isKinematic;
  b.layer = object.layer >= 0 && object.layer < PhysicsLayers::kLayerCount ? object.layer : 0;
  // Bullet reads a mass of zero as immovable, so zero, negative and non-finite masses become a
  // tiny positive one.
  b.mass = std::isfinite(rb.mass) ? std::max(rb.mass, 1e-7f) : 1e-7f;

  b.children.clear();
  for (auto& c : colliders)
    if (c->owner == &b && c->IsCompoundChild()) b.children.push_back(c.get());
  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
  for (size_t i = 0; i < b.children.size(); ++i) {
    // The identity transform is a placeholder that UpdateBodyFrames replaces. The compound does
    // not own child shapes, so each collider's built shape must outlive it. Child order equals the
    // order of b.children, which contact handling relies on to turn a child index back into a
    // collider.
    compound->addChildShape(btTransform::getIdentity(), b.children[i]->built.shape.get());
    b.children[i]->childIndex = static_cast<int>(i);
  }

  bool created = !b.body;
  if (created) {
    btRigidBody::btRigidBodyConstructionInfo info(b.mass, nullptr, &b.emptyShape, DefaultInertia(b.mass));
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b.info);
    // Otherwise addRigidBody would overwrite the body's gravity with the world's;
    // ApplyBodySettings sets it per body.
    b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    b.body->setSleepingThresholds(0.1f, 0.1f);
  }
  // The body must point at the new shape before the assignment below destroys the old compound.
  b.body->setCollisionShape(b.children.empty() ? static_cast<btCollisionShape*>(&b.emptyShape) : compound.get());
  b.compound = std::move(compound);
  int flags = b.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  b.body->setCollisionFlags(flags);
  // setActivationState would refuse to leave DISABLE_DEACTIVATION, so a body switched from
  // kinematic to dynamic could never sleep again.
  b.body->forceActivationState(b.kinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  b.body->setDeactivationTime(0.0f);

  b.info = ProxyInfo{};
  b.info.body = &b;
  b.info.ownerSerial = b.serial;
  b.info.layer = b.layer;
  b.info.dynamic = !b.kinematic;
  b.info.hasBody = true;
  b.dirty = false;

  Vector3 p;
  Quaternion q;
  if (!b.active || !ReadPose(object, p, q)) return;  // stays out; SyncPoses reports a bad pose
  UpdateBodyFrames(b);
  b.body->setLinearVelocity(ToBt(b.component->_state.velocity));
  b.body->setAngularVelocity(ToBt(b.component->_state.angularVelocity));
  // All group and mask bits are set, so Bullet's own filter bits reject no pair, and kinematic
  // bodies do not get its default static group.
  world->addRigidBody(b.body.get(), -1, -1);
  b.inWorld = true;
  ApplyBodySettings(b, stepSeconds);
}

// Places the body's origin at the centre of mass with its axes along the principal axes, as Bullet
// expects, and moves the children the opposite way so that they stay put in the world. If the
// object's pose cannot be read, it returns early and massDirty keeps its value.
void WorldImpl::UpdateBodyFrames(BodyEntry& b) {
  Vector3 p;
  Quaternion q;
  if (!ReadPose(b.component->gameObject(), p, q)) return;
  const btTransform objectPose = MakeTransform(p, q);
  const float mass = b.mass;
  btTransform principal = btTransform::getIdentity();
  btVector3 inertia = DefaultInertia(mass);
  if (!b.children.empty()) {
    btAlignedObjectArray<btScalar> masses;
    float totalVolume = 0.0f;
    for (ColliderEntry* c : b.children) totalVolume += c->built.volume;
    for (size_t i = 0; i < b.children.size(); ++i) {
      ColliderEntry& c = *b.children[i];
      Vector3 cp;
      Quaternion cq;
      if (ReadPose(c.component->gameObject(), cp, cq))
        c.frameInBody = objectPose.inverseTimes(MakeTransform(cp, cq) * c.built.frame);
      b.compound->updateChildTransform(static_cast<int>(i), c.frameInBody, false);
      // Mass is shared by volume, as for uniform density: 10 kg over volumes 1 and 3 gives 2.5 and
      // 7.5. If the total volume is zero, the children get equal shares.
      masses.push_back(totalVolume > 0.0f ? mass * c.built.volume / totalVolume
                                          : mass / static_cast<float>(b.children.size()));
    }
    b.compound->recalculateLocalAabb();
    b.compound->calculatePrincipalAxisTransform(&masses[0], principal, inertia);
    for (size_t i = 0; i < b.children.size(); ++i)
      b.compound->updateChildTransform(static_cast<int>(i), principal.inverse() * b.children[i]->frameInBody, false);
    b.compound->recalculateLocalAabb();
    if (!std::isfinite(inertia.length2()) || !std::isfinite(principal.getOrigin().length2())) {
      principal.setIdentity();
      inertia = DefaultInertia(mass);
    }
  }
  b.principal = principal;
  b.inertia = inertia;
  // Zero mass keeps contacts from pushing a kinematic body, while b.mass and b.inertia keep the
  // computed values.
  if (b.kinematic) b.body->setMassProps(0.0f, btVector3(0, 0, 0));
  else b.body->setMassProps(mass, inertia);
  b.body->updateInertiaTensor();
  btTransform t = objectPose * principal;
  b.body->setWorldTransform(t);
  // Bullet derives a kinematic body's velocity from the difference between these two transforms,
  // so setting both makes this a jump without speed.
  b.body->setInterpolationWorldTransform(t);
  if (b.inWorld) world->updateSingleAabb(b.body.get());
  // This is the object's pose, not the body's, which is offset by the principal frame.
  b.lastPosition = p;
  b.lastRotation = q;
  b.massDirty = false;
}

void WorldImpl::ApplyBodySettings(BodyEntry& b, float dt) {
  const Rigidbody& rb = *b.component;
  btRigidBody& body = *b.body;
  body.setDamping(BulletDamping(rb.drag, dt), BulletDamping(rb.angularDrag, dt));
  body.setGravity(rb.useGravity && !b.kinematic ? ToBt(owner.gravity()) : btVector3(0, 0, 0));
  auto freeAxis = [&](RigidbodyConstraints flag) { return HasConstraint(rb.constraints, flag) ? 0.0f : 1.0f; };
  body.setLinearFactor(btVector3(freeAxis(RigidbodyConstraints::FreezePositionX),
                                 freeAxis(RigidbodyConstraints::FreezePositionY),
                                 freeAxis(RigidbodyConstraints::FreezePositionZ)));
  body.setAngularFactor(btVector3(freeAxis(RigidbodyConstraints::FreezeRotationX),
                                  freeAxis(RigidbodyConstraints::FreezeRotationY),
                                  freeAxis(RigidbodyConstraints::FreezeRotationZ)));
  // Bullet multiplies the two objects' values; square roots make that their geometric mean.
  float friction = 0.6f, bounce = 0.0f;
  // A body has one surface response, so its colliders' values are averaged. Frictions 0.2 and 0.6
  // average 0.4; against a body of friction 0.6 the product of the roots is √0.24, about 0.49.
  if (!b.children.empty()) {
    friction = bounce = 0.0f;
    for (ColliderEntry* c : b.children) {
      friction += Sanitised(c->component->friction, 0.0f, 1e6f);
      bounce += Sanitised(c->component->bounciness, 0.0f, 1.0f);
    }
    friction /= static_cast<float>(b.children.size());
    bounce /= static_cast<float>(b.children.size());
  }
  body.setFriction(std::sqrt(friction));
  body.setRestitution(std::sqrt(bounce));
}

}  // namespace engine::physics_internal
